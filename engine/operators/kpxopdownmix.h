// The operator a downmix patcher hosts to convert a signal to another speaker
// arrangement (a 5.1 mix to stereo for a stereo export).
//
// Every output speaker takes the input speaker of its own type at unity.
// Input speakers the output has no place for fold in at -3 dB: the centre
// (and the other middle speakers) into left and right, the left-side
// speakers into left, the right-side ones into right; the low-frequency
// speakers are dropped. Without a left and right pair the folded speakers
// go to the output's first speaker. A stereo fold of 5.1 is thus
// L + 0.7071 C + 0.7071 Ls and R + 0.7071 C + 0.7071 Rs.
//
// Threads: the shapes and the matrix are made on the editing thread inside a
// unit edit; `process` runs on the audio thread over the resolved tables and
// the fixed matrix: it allocates nothing, takes no lock, makes no system call.
#pragma once

#include "engine/graph/kpxprocessnode.h"

//------------------------------------------------------------------------
class KpxOpDownmix : public KpxOperator
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpDownmix, KpxOperator)

	/** Speakers past this many on either side are left out. */
	static constexpr int32 kMaxSpeakers = 32;
	/** The gain a folded speaker enters with (-3 dB). */
	static constexpr float kFoldGain = 0.70710678f;

	explicit KpxOpDownmix (const char* name = nullptr);

	/** Input and output bus 0 take the shapes; the matrix follows. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** Audio thread: each output the matrix's sum of the inputs. */
	bool process () override;
	/** Audio thread. */
	void setInputSilent (int32 bus) override;
	bool isOutputSilent (int32 bus) override;

	/** The gain of input speaker i in output speaker o (0 outside). */
	float getGain (int32 output, int32 input) const;
	/** The matrix for two shapes (what applyArrangements installs). */
	static void fillMatrix (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                        float (&matrix)[kMaxSpeakers][kMaxSpeakers]);

private:
	float matrix[kMaxSpeakers][kMaxSpeakers] = {};
	int32 matrixInputs = 0;
	int32 matrixOutputs = 0;
	bool inputSilent = false;
	bool outputSilent = false;
};
