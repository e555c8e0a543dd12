/*
 * Makes a fresh directory under /tmp for each object and deletes it with all its contents when the
 * object goes; write, read and exists take names relative to it through file().
 */
#include "tests/conf/conf_test_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

conf_test_dir::conf_test_dir()
{
    char pattern[] = "/tmp/conf-test.XXXXXX";
    if (!mkdtemp(pattern))
        ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

conf_test_dir::~conf_test_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void conf_test_dir::write(const std::string &name, const std::string &content, int mode) const
{
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    // The mode is set after the file is written, so it does not depend on the umask that applied
    // when the file was created.
    chmod(file(name).c_str(), static_cast<mode_t>(mode));
}

std::string conf_test_dir::read(const std::string &name) const
{
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool conf_test_dir::exists(const std::string &name) const
{
    struct stat st;
    // lstat, so a symbolic link counts as present even when its target is missing.
    return lstat(file(name).c_str(), &st) == 0;
}
