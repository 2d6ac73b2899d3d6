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

// The same number differs between the two lists: 2 is a line as a granularity but a word end, and
// so a word, as a boundary. Word start and word end give the same unit, and numbers not named
// above count as lines.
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

// Each branch reads its arguments before it writes, so the reply is still empty when kBadArguments
// or kUnknownMember is returned.
AtSpiAnswer Answer(AtSpiCall& call) {
    DBusWriter& reply = call.reply;
    const std::string_view member = call.member;
    // Offsets count in the text after ValidUtf8. Property counts the same way, so CharacterCount
    // agrees with the offsets used here.
    const std::string text = ValidUtf8(call.node.value);
    std::int32_t first = 0, second = 0;
    std::uint32_t kind = 0;
    if (member == "GetText") {
        if (!call.Read(first, second)) {
            return AtSpiAnswer::kBadArguments;
        }
        reply.String(Substring(text, first, second));
    } else if (member == "GetStringAtOffset" || member == "GetTextAtOffset" || member == "GetTextBeforeOffset" ||
               member == "GetTextAfterOffset") {
        if (!call.Read(first, kind)) {
            return AtSpiAnswer::kBadArguments;
        }
        // Only GetStringAtOffset passes a granularity; the other three pass a boundary type.
        const TextUnit unit = UnitOf(kind, member == "GetStringAtOffset");
        const TextPart part = member == "GetTextBeforeOffset"  ? TextBefore(text, first, unit)
                              : member == "GetTextAfterOffset" ? TextAfter(text, first, unit)
                                                               : TextAt(text, first, unit);
        // The offsets tell the reader where the part lies, so that it can ask for the next one
        // from there.
        reply.String(part.text);
        reply.Int32(part.start);
        reply.Int32(part.end);
    } else if (member == "GetCharacterAtOffset") {
        if (!call.Read(first)) {
            return AtSpiAnswer::kBadArguments;
        }
        reply.Int32(static_cast<std::int32_t>(CharacterAt(text, first)));
    } else if (member == "GetNSelections" || member == "GetCaretOffset") {
        // One zero answers both: there are no selections, and the caret stands at the start.
        reply.Int32(0);
    } else if (member == "GetSelection") {
        reply.Int32(0);
        reply.Int32(0);
    } else if (member == "GetAttributes" || member == "GetAttributeRun") {
        // The text is a single run without attributes, so the range returned is the whole of it,
        // from 0 to its character count.
        reply.EmptyArray("{ss}");
        reply.Int32(0);
        reply.Int32(CharacterCount(text));
    } else if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet") {
        reply.EmptyArray("{ss}");
    } else {
        return AtSpiAnswer::kUnknownMember;
    }
    return AtSpiAnswer::kAnswered;
}

// Returns false with nothing written for a name it does not know. A property added here also
// belongs in the list of names in kAtSpiText, and the other way round.
bool Property(const AtSpiCall& call, std::string_view name, DBusWriter& message) {
    if (name == "CharacterCount") {
        message.VariantInt32(CharacterCount(ValidUtf8(call.node.value)));
    } else if (name == "CaretOffset") {
        message.VariantInt32(0);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The predicate decides which objects have this interface: controls whose node shows a value,
// never the root or a window.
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
