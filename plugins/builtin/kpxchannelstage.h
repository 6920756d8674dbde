// A mixer channel's built-in stage: the hosted input filter, equaliser or
// compressor (when its module loads), its processor placed in the channel's
// chain as that stage, reshaped with the channel's input in one graph edit,
// and taken out before it goes. The start-up hook "KpxChannelStages"
// installs kpxMakeChannelStage as the channel's stage maker. A channel's
// compressor starts at a ratio of 1 (transparent) until the user sets one.
// Main thread.
#pragma once

#include "mixer/ikpxchannelstage.h"
#include "objects/cmobject.h"

class KpxCtrlInternalEffect;

class KpxChannelStage : public CmObject, public IKpxChannelStage
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelStage, CmObject)

	/** Takes over the device's reference. */
	KpxChannelStage (KpxCtrlInternalEffect* device, int32 kind);
	~KpxChannelStage () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	PDeviceNode* getStageDevice () override;
	void reshape (KPXChannel& channel, const ASpeakerArrangement& arrangement) override;
	void detach (KPXChannel& channel) override;
	bool writeSettings (FAttributeWriter& writer, const char8* key) override;
	bool readSettings (FAttributeReader& reader) override;

	KpxCtrlInternalEffect* getEffect () const { return device; }
	int32 getKind () const { return kind; }

private:
	void place (KPXChannel& channel, class KpxOperator* op);
	KpxCtrlInternalEffect* device = nullptr; ///< counted
	int32 kind = 0;
};

/** The stage of the kind for the channel (the caller's reference); null when
 * its module does not load. */
IKpxChannelStage* kpxMakeChannelStage (KPXChannel& channel, int32 kind);
