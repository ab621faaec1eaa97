#pragma once
// The application bundle's information, as the platform reads it from the
// bundle's information dictionary: short version ("1.0"), build version,
// display name, identifier and the URL schemes the application answers.
// On first use it is read from "Info.plist" in the resource folder when that
// file exists (keys CFBundleShortVersionString, CFBundleVersion,
// CFBundleDisplayName, CFBundleName, CFBundleIdentifier and CFBundleURLTypes →
// CFBundleURLSchemes); every field is also settable.
// Any thread.

#include <string>
#include <vector>

namespace host {

struct BundleInfo {
    std::string shortVersion = "1.0";
    std::string version = "1";
    std::string displayName = "e2d";
    std::string identifier = "org.e2d.game";
    std::vector<std::string> urlSchemes;
};

namespace bundle {

// A copy of the current information.
BundleInfo info();
void setInfo(const BundleInfo& info);
// Replaces the information with what the property list at `path` says
// (fields it lacks keep their defaults); false when it cannot be read.
bool loadInfoFile(const std::string& path);
// Back to the defaults, read again from the resource folder on next use.
void reset();

} // namespace bundle
} // namespace host
