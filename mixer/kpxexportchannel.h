// The two channel kinds an export renders through.
//
// - KPXExportChannel ("ExportChannel", kind 0) carries an exported channel's
//   signal from the export's own bus on: a fader and a panner, an input
//   filter, no inserts, sends, equaliser or compressor; its input bus is the
//   export bus the export installs, its output bus is none until the export
//   connects one.
// - KPXDownmixExportChannel ("DownmixExportChannel", kind 0) converts the
//   exported channel's signal to another speaker arrangement (a surround mix
//   to stereo) before it reaches the export bus: it owns an input bus of
//   kind 14 shaped like the exported channel, and its reduced processing
//   channel hosts a downmix operator after the post splitter whose patcher
//   holds the target arrangement.
//
// The mixer makes both on the export's request and keeps them in two lists
// of their own (KPXMixerDevice::createExportChannel and
// createDownmixExportChannel); the lists own them and are cleared when the
// export is done.
//
// Ownership: only the channel that installed the downmix takes it out of
// its processing channel again. A copy (clone) holds a reference of its own
// to the same operator and only gives that back, so the copy's going never
// removes or releases the original's downmix.
//
// Main thread only; the downmix change and the bus changes happen inside
// graph edits of the processing root.
#pragma once

#include "mixer/kpxchannel.h"

class KpxOperator;

//------------------------------------------------------------------------
class KPXExportChannel : public KPXChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXExportChannel, KPXChannel)

	explicit KPXExportChannel (const char16* displayName = nullptr, FNode* parent = nullptr, int32 index = 0);
	KPXExportChannel (const KPXExportChannel& other) = default;
	PDeviceNode* clone () const override { return new KPXExportChannel (*this); }

	/** The record both export kinds build with: an input filter and the
	 * edition's equaliser position, nothing else. */
	static KPXChannelConfig exportRecord ();
};

//------------------------------------------------------------------------
class KPXDownmixExportChannel : public KPXChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXDownmixExportChannel, KPXChannel)

	/** The name of the operator the downmix patcher hosts. */
	static constexpr const char* kDownmixOperatorName = "Dummy Downmix Plugin";

	/** Converts to the target arrangement (stereo when none is given). */
	explicit KPXDownmixExportChannel (const char16* displayName = nullptr, FNode* parent = nullptr, int32 index = 0,
	                                  const ASpeakerArrangement* target = nullptr);
	/** Refers to the same operator with a reference of its own; never
	 * installs or removes the downmix. */
	KPXDownmixExportChannel (const KPXDownmixExportChannel& other);
	/** The installing channel takes the downmix out of its processing
	 * channel; then the reference goes, then the base. */
	~KPXDownmixExportChannel () override;
	PDeviceNode* clone () const override { return new KPXDownmixExportChannel (*this); }

	/** A new bus of kind 14 with an empty name (the caller's reference). */
	KpxOpBus* createOwnInputBus () override;

	KpxOperator* getDownmixOperator () const { return downmixOperator; }
	/** Whether this channel (not a copy) installed the downmix. */
	bool ownsDownmix () const { return downmixInstalled; }
	/** The input bus takes the exported channel's arrangement and is
	 * installed again, so the downmix sees every speaker of the source. */
	void setSourceArrangement (const ASpeakerArrangement& arrangement);

private:
	KpxOperator* downmixOperator = nullptr; ///< counted
	bool downmixInstalled = false;

	void removeDownmix ();
};
