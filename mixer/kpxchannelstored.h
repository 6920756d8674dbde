// KPXChannel::StoredRestore: what a device restore (a project's mixer) takes
// of a channel's stored set, read straight from the binary attribute form
// (KPXChannel::readStoredEntries) and applied in loadAttributesMode's order
// (applyStoredEntries). A value counts only when present, as the set's getters
// find it.
#pragma once

#include "mixer/kpxchannel.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"

struct KPXChannel::StoredRestore
{
	/** A stored number (an integer entry). */
	struct Number
	{
		bool present = false;
		int64 value = 0;
	};

	/** A stored value's set and its "Value" (a double or an integer). */
	struct Real
	{
		bool present = false; ///< the set
		bool hasValue = false;
		double value = 0;
	};

	/** A stage's settings set: where it lies in the bytes being read (the
	 * stage's device reads it straight from there while the read lasts), or
	 * as a tree where the bytes hold what only the tree reads. */
	struct StageSettings
	{
		IPtr<FAttributes> tree;
		bool inBytes = false;
		FAttributeReader bytes {nullptr, 0, false};

		bool present () const { return tree || inBytes; }
	};
	/** The stages' settings under their keys ("InputFilter", "EQ",
	 * "Compressor") and under the keys channels wrote before. */
	StageSettings stages[3], olderStages[3];
	/** The panner's settings set ("Panner"), as a tree for the panner. */
	IPtr<FAttributes> panner;
	/** The older gain and phase pair of the input filter. */
	Real inputGain;
	Number inputPhase;
	bool hasGroupName = false;
	String groupName;
	Real volume;
	Number vuSelect, vuRange;
	bool hasMonitor = false; ///< a "Monitor" set
	Number monitorMin, monitorMax, monitorValue;
	/** An "InsertFolder" set that restores the rack unchanged (any other
	 * is read through the tree). */
	bool hasInserts = false;
	Number eqPosition, compressorPreEq, listenMode, linkedPanner;
	Number clickEnable;
	Real clickVolume, clickPan;
};
