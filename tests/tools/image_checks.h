// What an independent decoder (Pillow) sees in the files the command wrote, and the public
// sample images the command tests start from.
#pragma once

#include <filesystem>
#include <string>

namespace vxtest {

// "MODE WxH key=value..." for the info keys asked for; empty when Pillow cannot read it.
std::string PillowView(const std::filesystem::path& file, const std::string& keys = "");

// SHA-256 of the RGBA pixels as Pillow decodes them.
std::string PillowPixels(const std::filesystem::path& file);

// A file of the conformance corpus, by its path there.
std::filesystem::path Sample(const std::string& relative);

}  // namespace vxtest
