// A private temporary directory for one conf test, with helpers to put
// files and scripts in it.
#pragma once

#include <string>

class conf_test_dir {
public:
    conf_test_dir();
    ~conf_test_dir();
    conf_test_dir(const conf_test_dir &) = delete;
    conf_test_dir &operator=(const conf_test_dir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

    void write(const std::string &name, const std::string &content, int mode = 0644) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;

private:
    std::string path_;
};
