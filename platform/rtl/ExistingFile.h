#pragma once

namespace rtl {

// What a save does with a file that is already there: replace it, or keep it
// and only create a missing one.
enum class ExistingFile { kReplace, kKeep };

}  // namespace rtl
