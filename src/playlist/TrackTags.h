#pragma once

#include <string>

// The artist named in a music file's tags (ID3, APE, ASF, RIFF INFO, as TagLib reads them),
// trimmed; "" when the file has none or cannot be read. Never throws; any thread.
std::string ReadArtist(const std::string& path);
