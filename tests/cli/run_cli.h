#pragma once

// Running the command line as a separate process, kept away from the real user's settings and results store.
#include "fixtures/docx_builder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace cli_test {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// The environment setting that gives a run the results store of its own folder.
inline std::string private_data(const std::filesystem::path& cwd)
{
    return "XDG_DATA_HOME='" + (cwd / "xdg-data").string() + "'";
}

// Runs the command line (or `program`, given the command line's path among args) in cwd with a clean
// environment plus env; env may set XDG_DATA_HOME to a store elsewhere. The word files are looked for in
// cwd/config, never in the user's own folder.
inline Outcome run(const std::filesystem::path& cwd, const std::string& env, const std::string& args,
                   const std::string& program = CLI_PATH)
{
    const std::string err_file = (cwd / "stderr.txt").string();
    const std::string cmd = "cd '" + cwd.string() +
                            "' && env -u CHENGWENXIA_APP_ID -u CHENGWENXIA_API_KEY "
                            "-u CHENGWENXIA_SECRET_KEY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent " +
                            private_data(cwd) + " XDG_CONFIG_HOME='" + (cwd / "config").string() + "' " + env + " " +
                            program + " " + args + " 2> '" + err_file + "'";
    Outcome o;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    const int status = pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.err = fixtures::read_file(err_file);
    return o;
}

}  // namespace cli_test
