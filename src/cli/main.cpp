// chengwenxia-cli: the command-line companion of the window program.
#include "analysis/text_ai_analyse.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

const char* usage_text =
    "用法 / Usage:\n"
    "  chengwenxia-cli split [--semicolon] FILE.docx\n"
    "      列出检测时会发送的句子，每行一句。\n"
    "      Print the sentences a check would send, one per line.\n"
    "  chengwenxia-cli --version | --help\n"
    "\n"
    "选项 / Options:\n"
    "  --semicolon   同时在中文分号（；）处分句 / also cut sentences at the Chinese semicolon\n"
    "\n"
    "退出码 / Exit codes:\n"
    "  0  成功 / success\n"
    "  1  文档无法打开 / the document cannot be opened\n"
    "  2  用法错误 / usage error\n";

// One sentence per line: a line break inside a sentence is written as \n, a backslash as \\.
std::string escape_line(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

int usage_error(const std::string& why)
{
    std::cerr << "chengwenxia-cli: " << why << "\n\n" << usage_text;
    return exit_usage;
}

int run_split(const std::vector<std::string>& args)
{
    bool semicolon = false;
    std::string file;
    for (const auto& a : args) {
        if (a == "--semicolon") semicolon = true;
        else if (a.size() > 1 && a[0] == '-' && a != "-") return usage_error("unknown option " + a);
        else if (file.empty()) file = a;
        else return usage_error("split takes one file");
    }
    if (file.empty()) return usage_error("split needs a .docx file");
    auto created = analysis::TextAIAnalyse::create(file, "", "", "", [](auto&&...) { return nullptr; });
    if (!created) {
        std::cerr << "chengwenxia-cli: " << file << ": " << created.message() << "\n";
        return exit_failure;
    }
    const auto& a = *created.analyser;
    const auto sentences = semicolon ? a.split_text2(a.text_list2) : a.split_text(a.text_list2);
    std::string out;
    for (const auto& s : sentences) {
        out += escape_line(s);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    const std::string verb = args.front();
    args.erase(args.begin());
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::cout << usage_text;
        return exit_ok;
    }
    if (verb == "--version") {
        std::cout << "chengwenxia-cli (澄文匣) " << CHENGWENXIA_VERSION << "\n";
        return exit_ok;
    }
    if (verb == "split") return run_split(args);
    return usage_error("unknown command " + verb);
}
