// The strip of a mixer channel in a mixer window: a channel strip whose
// content is built from a skin template ("KPXChannelStripNormal" for the
// normal strip, "KPXChannelStripSmall" for the small one) with the strip as
// controller, so the template's controls bind to the channel's value paths.
// Main thread.
#pragma once

#include "devices/mixer/pchannelstrip.h"

#include <string>

class KPXChannelStrip : public PChannelStrip
{
public:
	DECLARE_CMCLASS (KPXChannelStrip, PChannelStrip)

	/** The view kinds a mixer channel answers with a strip. */
	static constexpr int32 kSmallStripKind = 4096;
	static constexpr const char8* kNormalTemplate = "KPXChannelStripNormal";
	static constexpr const char8* kSmallTemplate = "KPXChannelStripSmall";

	explicit KPXChannelStrip (const char8* templateName = kNormalTemplate);
	KPXChannelStrip (const KPXChannelStrip& other) = default;

	const std::string& getTemplateName () const { return templateName; }
	/** Builds the template for the new channel and takes its frame; 0 wide
	 * at the origin without channel or template. */
	void setChannel (PDeviceNode* newChannel) override;

private:
	std::string templateName;
};
