#include "word_files.h"

namespace cli {

namespace {

WordFileState locate(const std::string& named_path, const std::string& default_path, settings::WordFileText& text)
{
    WordFileState state;
    state.named = !named_path.empty();
    state.path = state.named ? named_path : default_path;
    if (state.path.empty()) return state;
    text = settings::read_word_file(state.path);
    state.exists = text.exists;
    state.failure = text.failure;
    return state;
}

}  // namespace

UserWords load_user_words(const std::string& typos_path, const std::string& known_words_path)
{
    UserWords words;
    settings::WordFileText text;
    words.typos_file = locate(typos_path, settings::default_typos_path(), text);
    if (text.exists && text.failure.ok()) {
        settings::WordPairList list = settings::parse_word_pairs(text.text);
        for (auto& p : list.pairs) words.typos.push_back({std::move(p.wrong), std::move(p.right)});
        words.typos_file.entries = words.typos.size();
        words.typos_file.problems = std::move(list.problems);
    }
    text = {};
    words.known_words_file = locate(known_words_path, settings::default_known_words_path(), text);
    if (text.exists && text.failure.ok()) {
        settings::WordList list = settings::parse_word_list(text.text);
        for (auto& w : list.words) words.known_words.push_back(std::move(w.word));
        words.known_words_file.entries = words.known_words.size();
        words.known_words_file.problems = std::move(list.problems);
    }
    return words;
}

void print_problems(const WordFileState& file, std::ostream& err)
{
    if (file.named && !file.exists)
        err << "chengwenxia-cli: " << file.path << ": " << platform::describe(platform::Status::file_not_found) << "\n";
    if (!file.failure.ok()) err << "chengwenxia-cli: " << file.path << ": " << platform::describe(file.failure) << "\n";
    for (const auto& p : file.problems)
        err << "chengwenxia-cli: " << file.path << ":" << p.line << ": " << platform::describe(p.failure) << "\n";
}

}  // namespace cli
