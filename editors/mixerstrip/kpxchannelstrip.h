// The strip of a mixer channel in a mixer window: a channel strip whose
// content is built from a skin template ("KPXChannelStripNormal" for the
// normal strip, "KPXChannelStripSmall" for the small one) with the strip as
// controller, so the template's controls bind to the channel's value paths.
// The strip watches the channel's "ioChanged" value (tag 4106) and builds
// itself again, in place, when the channel's routing changed: its layout
// (the sections its strip types name) follows the channel's buses.
// A holder that shows one of the strip's sections above it (the track
// mixer's extended section) names its kind: the strip then leaves its own
// out, through the feature words "eqsAbove", "insertsAbove" and
// "sendsAbove" its template asks, so each section shows once.
// The mixer channels make their strips (view kinds 4097 and 4096) through
// makeForChannel, the strip maker the start-up hook "KPXChannelStrip"
// installs (KPXChannel::setStripMaker).
// Main thread.
#pragma once

#include "editors/mixerstrip/pchannelstrip.h"

#include <string>

class KPXChannel;
class UValue;

class KPXChannelStrip : public PChannelStrip
{
public:
	DECLARE_CMCLASS (KPXChannelStrip, PChannelStrip)

	/** The view kinds a mixer channel answers with a strip. */
	static constexpr int32 kSmallStripKind = 4096;
	static constexpr const char8* kNormalTemplate = "KPXChannelStripNormal";
	static constexpr const char8* kSmallTemplate = "KPXChannelStripSmall";
	/** The template name of a strip made without one. */
	static constexpr const char8* kDefaultTemplate = "KPXChannelStrip";

	/** The strip maker of the mixer channels: a new strip on the channel
	 * through the template; the caller owns it. */
	static CmObject* makeForChannel (KPXChannel* channel, const char8* templateName);

	/** Without channel nothing is built until one is set. */
	explicit KPXChannelStrip (const char8* templateName = nullptr);
	/** Watches the channel and builds itself. */
	KPXChannelStrip (PDeviceNode* channel, const char8* templateName);
	/** Shows the same channel, does not watch it. */
	KPXChannelStrip (const KPXChannelStrip& other);
	~KPXChannelStrip () override;

	const std::string& getTemplateName () const { return templateName; }
	/** The bound channel again changes nothing; else the old channel's
	 * value is no longer watched, the new one's "ioChanged" is, and the
	 * strip is built again. */
	void setChannel (PDeviceNode* newChannel) override;
	/** The template built again into the strip at its place. A template
	 * the skin does not know builds nothing: size and place stay. */
	void rebuild ();
	UValue* getWatchedValue () const { return watchedValue; }
	/** The kind of the section view shown above the strip (0: none); a
	 * change builds the strip again. */
	void setSectionAbove (int32 kind);
	int32 getSectionAbove () const { return sectionAbove; }
	/** "eqsAbove", "insertsAbove", "sendsAbove": whether the section above
	 * shows that equipment; other words as any channel strip. */
	bool hasFeature (const char8* name) override;
	/** A change of the watched value builds again; its end stops the watch. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	std::string templateName;
	UValue* watchedValue = nullptr; ///< not counted: it tells the strip when it goes
	int32 sectionAbove = 0;

	void stopWatching ();
};
