// The audio model's clips for the previewer's tests above the engine: a
// PAudioClip over the preview rig's stereo file of sample24 frames (the
// engine's own tests preview a clip's face over the file instead,
// previewtest::FileClip). Header only.
#pragma once

#include "engine/preview/previewtestsupport.h"

#include "audio/clips/paudioclip.h"

namespace previewtest {

/** The audio model's clip over a new stereo 24-bit 48 kHz file of the rig's. */
inline IPtr<PAudioClip> stereoModelClip (PreviewRig& rig, const char* name, int32 frames)
{
	return adoptPtr (new PAudioClip (rig.stereoFile (name, frames).get ()));
}

} // namespace previewtest
