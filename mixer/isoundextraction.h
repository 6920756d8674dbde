// The face of the sound-extraction component an instrument slot runs for
// its "extractSound" command: made through the class registry by
// kSoundExtractionClassId, given the slot's text, named flags, the title
// and the slot, run once and released. The component is not part of this
// program (it comes with the editions that ship it); without it the
// command does nothing.
#pragma once

#include "core/funknown.h"

class ASynthSlot;

class ISoundExtraction : public FUnknown
{
public:
	virtual void setText (const char16* text) = 0;
	virtual void setFlag (const char8* name, bool on) = 0;
	virtual void setTitle (const char16* title) = 0;
	/** The slot (borrowed for the run). */
	virtual void setSlot (ASynthSlot* slot) = 0;
	virtual tresult run () = 0;

	static constexpr FUID iid {0x6A1E57C3, 0x0D8B4F21, 0x9E3A5C77, 0x1B24D690};

protected:
	~ISoundExtraction () = default;
};

/** The class ID under which the component registers. */
constexpr FUID kSoundExtractionClassId {0x6A1E57C4, 0x0D8B4F21, 0x9E3A5C77, 0x1B24D690};
