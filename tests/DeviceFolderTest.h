#pragma once

#include "FolderTest.h"

#include <filesystem>
#include <string>

/// A temporary folder standing in for /dev/, into which devices are plugged.
class DeviceFolderTest : public FolderTest {
protected:
    std::string devices() const { return folder() + "/"; }
    /// A character device any test may name, under name; a device is told by its node, so two
    /// devices at once need two nodes ("/dev/null", "/dev/zero").
    void plugIn(const std::string& name, const char* node = "/dev/null") const {
        std::filesystem::create_symlink(node, devices() + name);
    }
};
