// The mixer's two export lists: the channels an export renders through
// (main thread).
#include "mixer/kpxmixerdevice.h"

#include "mixer/kpxexportchannel.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fstring.h"

namespace {

/** The format's %s filled with the source's name in 16 bits, so a name the
 * 8-bit code page cannot hold (CJK, emoji) survives. */
String exportChannelName (const char16* format, KPXChannel* source)
{
	String name;
	name.formatWide (format, source ? String (source->getDisplayName ()).text16 () : u"");
	return name;
}

} // namespace

KPXExportChannel* KPXMixerDevice::createExportChannel (KPXChannel* source)
{
	const String name = exportChannelName (u"Export - %s", source);
	auto* channel = new KPXExportChannel (name.text16 (), nullptr, 55555 + countExportChannels ());
	addChannel (channel);
	channel->addRef ();
	exportChannels.push_back (channel);
	return channel;
}

KPXDownmixExportChannel* KPXMixerDevice::createDownmixExportChannel (KPXChannel* source, KPXChannel* downmixSource,
                                                                     const ASpeakerArrangement& target)
{
	const String name = exportChannelName (u"Downmix Export - %s", downmixSource ? downmixSource : source);
	auto* channel = new KPXDownmixExportChannel (name.text16 (), nullptr, 66666 + countDownmixExportChannels (), &target);
	addChannel (channel);
	channel->addRef ();
	downmixExportChannels.push_back (channel);
	return channel;
}

void KPXMixerDevice::clearExportChannels ()
{
	auto clear = [this] (auto& list) {
		// Taken out of the list first: a channel's going never meets itself in it.
		auto channels = std::move (list);
		list.clear ();
		for (KPXChannel* channel : channels)
		{
			channel->setOutputBus (nullptr);
			channel->replaceInputBus (nullptr);
			removeChannel (channel);
			channel->release ();
		}
	};
	clear (exportChannels);
	clear (downmixExportChannels);
}
