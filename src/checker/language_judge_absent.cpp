// The judge in a build made without libime (Windows, until libime is among its libraries): no model can be
// loaded, so the checker judges typos by word frequencies alone.
#include "checker/language_judge.h"

namespace checker {

class LanguageModelFile {};

std::shared_ptr<const LanguageModelFile> load_model(const std::filesystem::path& file, std::string* why)
{
    if (why) *why = file.string() + ": this build has no language model support (built without libime)";
    return nullptr;
}

std::shared_ptr<const LanguageModelFile> installed_model(std::string* why)
{
    if (why) *why = "this build has no language model support (built without libime)";
    return nullptr;
}

struct LanguageJudge::Impl {
    JudgeSettings settings;
};

LanguageJudge::LanguageJudge(std::shared_ptr<const LanguageModelFile>, JudgeSettings settings)
    : d_(std::make_unique<Impl>(Impl{settings}))
{
}

LanguageJudge::~LanguageJudge() = default;

const JudgeSettings& LanguageJudge::settings() const
{
    return d_->settings;
}

void LanguageJudge::set_settings(const JudgeSettings& settings)
{
    d_->settings = settings;
}

std::vector<Slip> LanguageJudge::find(std::u32string_view, const StretchCount&)
{
    return {};
}

double LanguageJudge::score(std::u32string_view)
{
    return 0;
}

}  // namespace checker
