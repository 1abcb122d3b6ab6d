#pragma once

#include "ChildProcess.h"

#include <gtest/gtest.h>

/// Passes when the program exited by itself with code. A program that a signal ended fails
/// whatever code was expected, and the failure names the signal: a program killed by SIGINT
/// has not handled Ctrl-C, even where a shell would show 130 for both.
inline ::testing::AssertionResult exitedWith(const ChildProcess::Result& result, int code) {
    if (result.exitCode == code) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected exit code " << code << ", but the program " << result.ending();
}
