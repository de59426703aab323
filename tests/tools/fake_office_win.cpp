// A stand-in for LibreOffice on Windows (where the tests cannot run a shell script): writes the arguments it was
// started with, one a line in UTF-8, into the file CWX_FAKE_OFFICE_ARGUMENTS names, and ends with success without
// making anything, as LibreOffice does when it cannot read a file. The arguments are read from the UTF-16 command
// line, as the system hands them over, so a name split or mangled on the way shows in the file.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main()
{
    const wchar_t* target = _wgetenv(L"CWX_FAKE_OFFICE_ARGUMENTS");
    if (!target) return 2;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return 3;
    std::string lines;
    for (int i = 1; i < count; ++i) lines += utf8(arguments[i]) + "\n";
    LocalFree(arguments);
    FILE* out = _wfopen(target, L"wb");
    if (!out) return 4;
    std::fwrite(lines.data(), 1, lines.size(), out);
    std::fclose(out);
    return 0;
}
