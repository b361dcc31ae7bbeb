// The packages' files name the maker as the About window does, and the metainfo shows every
// picture of the program at its size.
#include <gtest/gtest.h>

#include <filesystem>

#include "about/MakerInfo.h"
#include "files/FileIo.h"

namespace {

const std::string kSource = KORVALEN_SOURCE_DIR;

// A file that cannot be read gives an empty string, so the searches in it fail as ordinary
// expectations that say which text is absent.
std::string Read(const std::string& relative) {
    return ReadWholeFile(kSource + "/" + relative).value_or("");
}

// "https://korvalen.example.org" -> "org.example.korvalen"
std::string ReverseDomainOf(std::string address) {
    address = address.substr(address.find("://") + 3);
    std::string id;
    // Takes the labels from the right. For "korvalen.example.org" end is 20 and the last dot 16,
    // giving "org"; then the dot at 8 gives "example"; then no dot is left, start is 0 and
    // "korvalen" ends the loop. The address must be a scheme and host with no path, or the path
    // would join the first label.
    for (size_t end = address.size(); end != std::string::npos;) {
        // The test for 0 keeps end - 1 from wrapping round to the largest value.
        const size_t dot = end == 0 ? std::string::npos : address.rfind('.', end - 1);
        const size_t start = dot == std::string::npos ? 0 : dot + 1;
        id += (id.empty() ? "" : ".") + address.substr(start, end - start);
        end = dot;
    }
    return id;
}

TEST(PackagingFiles, TheMakerIsNamedAsTheAboutWindowNamesIt) {
    const std::string id = ReverseDomainOf(MakerInfo::kWebAddress);
    // The identifier is part of the file name as well as its content, so a changed web address
    // requires renaming the file.
    const std::string metainfo = Read("packaging/" + id + ".metainfo.xml");
    ASSERT_FALSE(metainfo.empty()) << "no metainfo named after " << id;
    const std::string web = MakerInfo::kWebAddress, email = MakerInfo::kSupportEmail;
    EXPECT_NE(metainfo.find("<id>" + id + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<url type=\"homepage\">" + web + "</url>"), std::string::npos);
    EXPECT_NE(metainfo.find("<update_contact>" + email + "</update_contact>"), std::string::npos);
    // 16 is the length of "<developer_name>". The search runs the other way round here: the name
    // in the metainfo has to occur within the longer line of the About window.
    const size_t developer = metainfo.find("<developer_name>") + 16;
    EXPECT_NE(std::string(MakerInfo::kNameLine)
                  .find(metainfo.substr(developer, metainfo.find('<', developer) - developer)),
              std::string::npos);
    EXPECT_NE(metainfo.find("<release version=\"" + std::string(MakerInfo::kVersion) + "\""),
              std::string::npos);

    const std::string cpack = Read("packaging/CMakeLists.txt");
    EXPECT_NE(cpack.find("CPACK_DEBIAN_PACKAGE_HOMEPAGE \"" + web + "\""), std::string::npos);
    EXPECT_NE(cpack.find("<" + email + ">"), std::string::npos);
    const std::string copyright = Read("packaging/copyright");
    EXPECT_NE(copyright.find("Source: " + web + "\n"), std::string::npos);
    EXPECT_NE(copyright.find("<" + email + ">"), std::string::npos);
    // starts_with ties the version to the topmost entry, where a Debian changelog has its newest
    // release.
    EXPECT_TRUE(Read("packaging/changelog")
                    .starts_with("korvalen (" + std::string(MakerInfo::kVersion) + "-"));
    // korvalen-cli and the packages take the project's version.
    EXPECT_NE(Read("CMakeLists.txt")
                  .find("project(Korvalen VERSION " + std::string(MakerInfo::kVersion) + " "),
              std::string::npos);
}

TEST(PackagingFiles, TheMetainfoShowsEveryPictureAtItsSize) {
    const std::string metainfo =
        Read("packaging/" + ReverseDomainOf(MakerInfo::kWebAddress) + ".metainfo.xml");
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSource + "/docs")) {
        if (entry.path().extension() != ".png")
            continue;
        ++pictures;
        // A PNG begins with an 8-byte signature and the length and type of its first chunk, 4
        // bytes each, so width and height lie at offsets 16 and 20 and 24 bytes are enough.
        const std::string png = ReadWholeFile(entry.path().string()).value_or("").substr(0, 24);
        ASSERT_EQ(png.size(), 24u);
        // Reads a big-endian number: 00 00 05 00 gives 1280. The cast to uint8_t comes first
        // because a plain char above 7F may be negative and would spread its sign into the upper
        // bits.
        auto at = [&](size_t i) {
            return (uint32_t(uint8_t(png[i])) << 24) | (uint32_t(uint8_t(png[i + 1])) << 16) |
                   (uint32_t(uint8_t(png[i + 2])) << 8) | uint32_t(uint8_t(png[i + 3]));
        };
        const std::string image = "<image type=\"source\" width=\"" + std::to_string(at(16)) +
                                  "\" height=\"" + std::to_string(at(20)) + "\">" +
                                  MakerInfo::kWebAddress + "/docs/" +
                                  entry.path().filename().string() + "</image>";
        EXPECT_NE(metainfo.find(image), std::string::npos) << image;
    }
    EXPECT_GT(pictures, 0);
    size_t shown = 0;
    // "<screenshot" also matches the enclosing "<screenshots", which the 12-character comparison
    // leaves out of the count.
    for (size_t at = 0; (at = metainfo.find("<screenshot", at)) != std::string::npos; ++at)
        shown += metainfo.compare(at, 12, "<screenshots") != 0;
    // The loop above finds pictures the metainfo lacks; equal counts also rule out a screenshot
    // entry with no picture in docs.
    EXPECT_EQ(shown, size_t(pictures));
}

}  // namespace
