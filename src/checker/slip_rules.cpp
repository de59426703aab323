// The rule each kind of slip the judge finds is listed under; the same with or without a model.
#include "checker/language_judge.h"

namespace checker {

std::string_view rule_of(SlipKind kind)
{
    switch (kind) {
    case SlipKind::sound: return "typo.sound";
    case SlipKind::shape: return "typo.shape";
    case SlipKind::pair: return "typo.pair";
    case SlipKind::function: return "typo.function";
    case SlipKind::missing: return "typo.missing";
    case SlipKind::extra: return "typo.extra";
    }
    return "typo.sound";
}

}  // namespace checker
