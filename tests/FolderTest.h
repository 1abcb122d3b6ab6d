#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

/// A test with a temporary folder of its own, removed with it.
class FolderTest : public ::testing::Test {
protected:
    std::string folder() const { return folder_.path().toStdString(); }
    std::string pathOf(const std::string& name) const { return folder() + "/" + name; }

private:
    QTemporaryDir folder_;
};
