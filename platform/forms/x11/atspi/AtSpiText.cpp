// org.a11y.atspi.Text, on texts and status lines: what they show, one
// character, word or line at a time.

#include <cstdint>
#include <string>

#include "platform/forms/Utf8Reader.h"
#include "platform/forms/x11/atspi/AtSpiInterface.h"
#include "platform/forms/x11/atspi/TextBoundaries.h"

namespace forms::x11 {

namespace {

// AtspiTextGranularity (GetStringAtOffset) and AtspiTextBoundaryType
// (GetTextAtOffset and its neighbours).
constexpr std::uint32_t kGranularityChar = 0;
constexpr std::uint32_t kGranularityWord = 1;
constexpr std::uint32_t kBoundaryChar = 0;
constexpr std::uint32_t kBoundaryWordStart = 1;
constexpr std::uint32_t kBoundaryWordEnd = 2;

TextUnit UnitOf(std::uint32_t kind, bool granularity) {
    if (granularity) {
        return kind == kGranularityChar   ? TextUnit::kCharacter
               : kind == kGranularityWord ? TextUnit::kWord
                                          : TextUnit::kLine;
    }
    return kind == kBoundaryChar                                    ? TextUnit::kCharacter
           : kind == kBoundaryWordStart || kind == kBoundaryWordEnd ? TextUnit::kWord
                                                                    : TextUnit::kLine;
}

AtSpiAnswer Answer(AtSpiCall& call) {
    const SdBus& sd = call.Sd();
    const std::string_view member = call.member;
    const std::string text = ValidUtf8(call.node.value);
    std::int32_t first = 0, second = 0;
    std::uint32_t kind = 0;
    if (member == "GetText") {
        if (!call.Read("ii", &first, &second)) {
            return AtSpiAnswer::kBadArguments;
        }
        sd.message_append(call.reply, "s", Substring(text, first, second).c_str());
    } else if (member == "GetStringAtOffset" || member == "GetTextAtOffset" || member == "GetTextBeforeOffset" ||
               member == "GetTextAfterOffset") {
        if (!call.Read("iu", &first, &kind)) {
            return AtSpiAnswer::kBadArguments;
        }
        const TextUnit unit = UnitOf(kind, member == "GetStringAtOffset");
        const TextPart part = member == "GetTextBeforeOffset"  ? TextBefore(text, first, unit)
                              : member == "GetTextAfterOffset" ? TextAfter(text, first, unit)
                                                               : TextAt(text, first, unit);
        sd.message_append(call.reply, "sii", part.text.c_str(), part.start, part.end);
    } else if (member == "GetCharacterAtOffset") {
        if (!call.Read("i", &first)) {
            return AtSpiAnswer::kBadArguments;
        }
        sd.message_append(call.reply, "i", static_cast<std::int32_t>(CharacterAt(text, first)));
    } else if (member == "GetNSelections" || member == "GetCaretOffset") {
        sd.message_append(call.reply, "i", 0);
    } else if (member == "GetSelection") {
        sd.message_append(call.reply, "ii", 0, 0);
    } else if (member == "GetAttributes" || member == "GetAttributeRun") {
        sd.message_append(call.reply, "a{ss}ii", 0, 0, CharacterCount(text));
    } else if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet") {
        sd.message_append(call.reply, "a{ss}", 0);
    } else {
        return AtSpiAnswer::kUnknownMember;
    }
    return AtSpiAnswer::kAnswered;
}

bool Property(const AtSpiCall& call, std::string_view name, sd_bus_message* message) {
    if (name == "CharacterCount") {
        call.Sd().message_append(message, "v", "i", CharacterCount(ValidUtf8(call.node.value)));
    } else if (name == "CaretOffset") {
        call.Sd().message_append(message, "v", "i", 0);
    } else {
        return false;
    }
    return true;
}

}  // namespace

const AtSpiInterface kAtSpiText = {
    "org.a11y.atspi.Text",
    [](const AtSpiObject& object, const AccessibleNode& node) {
        return object.kind == AtSpiObject::kControl && ShowsValue(node);
    },
    Answer,
    {"CharacterCount", "CaretOffset"},
    Property,
};

}  // namespace forms::x11
