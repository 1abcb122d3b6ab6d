#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

/// The unprivileged user and group the tests switch to where permissions must apply: the tests
/// run as root here and in CI, and root passes every permission check.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

/// Whether this process may switch to another user (it runs as root).
bool canSwitchUsers();

/// Runs work in a forked child and returns the text it returned. asNobody: the child first
/// becomes user and group 65534, without supplementary groups. An exception or a child that
/// does not end normally gives a text in angle brackets that names what happened.
std::string runInChild(const std::function<std::string()>& work, bool asNobody);
