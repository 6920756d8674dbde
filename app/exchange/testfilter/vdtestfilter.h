// What the test project filter module and its tests share: the class IDs
// and names. The module links nothing of the program: only the boundary
// headers.
#pragma once

#include "core/funknown.h"

namespace vdtestfilter {

/** Imports and exports projects as ".vdpf" text files: setup, tempo,
 * signature, audio tracks and their events with fades, volume and the audio
 * the export produced for them. */
constexpr FUID filterId {0x7E57F11E, 0x00000001, 0x9A0C0DE5, 0x00000001};
constexpr const char* kFilterName = "Test Project Filter";
/** Throws from its export and import. */
constexpr FUID throwingId {0x7E57F11E, 0x00000002, 0x9A0C0DE5, 0x00000002};
constexpr const char* kThrowingName = "Throwing Project Filter";
/** Keeps the accessors it was given and calls them again when it is
 * terminated, after its run ended. */
constexpr FUID lateId {0x7E57F11E, 0x00000003, 0x9A0C0DE5, 0x00000003};
constexpr const char* kLateName = "Late Project Filter";

/** Imports only: offers tracks for the import track matrix (two audio, one
 * video, three automation, one marker, names filling the whole text field)
 * and three projects (the third without a name), and an options view whose
 * template "Plugin Import Options" holds the button "Selective Options"; its
 * import makes one audio track per ticked row, named
 * "<project>:<kind>:<index>". */
constexpr FUID selectiveId {0x7E57F11E, 0x00000004, 0x9A0C0DE5, 0x00000004};
constexpr const char* kSelectiveName = "Selective Project Filter";

} // namespace vdtestfilter
