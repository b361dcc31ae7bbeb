// The drives of the real desktop: letters A to Z on Windows, mounted file systems elsewhere.
#include "platform/DesktopPlatform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "platform/MountTable.h"
#endif

#ifdef _WIN32

namespace {

DriveInfo::Type TypeOf(UINT type) {
    switch (type) {
        case DRIVE_FIXED:
            return DriveInfo::Type::Fixed;
        case DRIVE_CDROM:
            return DriveInfo::Type::CdRom;
        case DRIVE_REMOVABLE:
            return DriveInfo::Type::Removable;
        case DRIVE_REMOTE:
            return DriveInfo::Type::Network;
        default:
            return DriveInfo::Type::Other;
    }
}

std::optional<std::string> VolumeLabel(const std::wstring& root) {
    wchar_t label[256] = {};
    // A drive without a medium must not bring up the system's own "insert a disk" box.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    BOOL ok =
        GetVolumeInformationW(root.c_str(), label, 256, nullptr, nullptr, nullptr, nullptr, 0);
    SetThreadErrorMode(oldMode, nullptr);
    if (!ok)
        return std::nullopt;
    int length = WideCharToMultiByte(CP_ACP, 0, label, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, label, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.find('\0'));
    return narrow;
}

}  // namespace

std::vector<DriveInfo> DesktopPlatform::ListDrives(DriveProbe probe) {
    std::vector<DriveInfo> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        DriveInfo drive;
        drive.Letter = letter;
        drive.Root = std::string(1, letter) + ":\\";
        const std::wstring root = {static_cast<wchar_t>(letter), L':', L'\\'};
        const bool floppy = letter < 'C';
        if (probe == DriveProbe::Listing && floppy) {
            drives.push_back(drive);
            continue;
        }
        drive.Kind = TypeOf(GetDriveTypeW(root.c_str()));
        if (probe == DriveProbe::Listing)
            ProcessPendingEvents();
        const bool readVolume =
            probe == DriveProbe::Volumes ||
            (probe == DriveProbe::Listing && drive.Kind != DriveInfo::Type::CdRom);
        if (readVolume)
            drive.Label = VolumeLabel(root);
        drives.push_back(drive);
    }
    return drives;
}

#else

namespace {

DriveInfo::Type TypeOf(MountKind kind) {
    switch (kind) {
        case MountKind::Fixed:
            return DriveInfo::Type::Fixed;
        case MountKind::Removable:
            return DriveInfo::Type::Removable;
        case MountKind::CdRom:
            return DriveInfo::Type::CdRom;
        case MountKind::Network:
            return DriveInfo::Type::Network;
        case MountKind::Other:
            break;
    }
    return DriveInfo::Type::Other;
}

std::string ReadMountTable() {
    std::ifstream file("/proc/self/mountinfo");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::vector<DriveInfo> DesktopPlatform::ListDrives(DriveProbe probe) {
    const SystemFolders system;
    const std::map<std::string, std::string> labels = probe == DriveProbe::Types
                                                          ? std::map<std::string, std::string>()
                                                          : ReadVolumeLabels(system);
    std::vector<DriveInfo> drives;
    for (MountedDrive& mounted : ListMountedDrives(ReadMountTable(), system)) {
        std::error_code error;
        if (!std::filesystem::is_directory(mounted.MountPoint, error))
            continue;  // a file bound in
        DriveInfo drive;
        drive.Root = std::move(mounted.MountPoint);
        drive.Kind = TypeOf(mounted.Kind);
        if (probe != DriveProbe::Types && access(drive.Root.c_str(), R_OK | X_OK) == 0) {
            auto label = labels.find(mounted.Device);
            drive.Label = label != labels.end() ? label->second : std::string();
        }
        drives.push_back(std::move(drive));
        if (probe == DriveProbe::Listing)
            ProcessPendingEvents();
    }
    return drives;
}

#endif
