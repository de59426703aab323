#pragma once

// The benchmark document: paragraphs of three everyday sentences in rotation, one in fifty a first-level
// heading, each run carrying the formatting a word processor writes.

#include <string>

namespace bench {

inline std::string generate_body(int paragraphs)
{
    static const char* sentences[] = {
        "今天我们讨论了项目的进度安排，下周需要提交第一版报告。",
        "会议决定由技术部负责整体方案的设计与实施；财务部配合做好预算。",
        "在实际的工作中，我们发现了许多需要改进的地方，比如流程过于复杂。",
        "各部门应当按照要求认真落实，确保各项工作按时保质完成。",
    };
    std::string body;
    body.reserve(static_cast<std::size_t>(paragraphs) * 400);
    for (int i = 0; i < paragraphs; ++i) {
        std::string p = "<w:p><w:pPr><w:pStyle w:val=\"";
        p += (i % 50 == 0) ? "1" : "a";
        p += "\"/><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr></w:pPr>";
        for (int k = 0; k < 3; ++k) {
            p += "<w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/><w:sz w:val=\"24\"/></w:rPr><w:t>";
            p += sentences[(i + k) % 4];
            p += "</w:t></w:r>";
        }
        body += p + "</w:p>";
    }
    return body;
}

}  // namespace bench
