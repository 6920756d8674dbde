#include "pool/search/pmediafinder.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pregionclip.h"
#include "audio/events/mregionmarker.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "objects/cmregularexpression.h"
#include "pool/ppool.h"
#include "pool/search/pmediafilters.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/values/ustringvalue.h"

DEFINE_ABSTRACT_FCLASS (PAudioClipFilter, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PMediaFinder, &CmObject::metaClass, 0);

namespace {

constexpr const char8* kClipFilterGroup = "PAudioClipFilter";

struct ClipFilterKey
{
	const char8* value;
	const char8* key;
};
constexpr ClipFilterKey kClipFilterKeys[] = {{"sizeUnits", "Size Units"}, {"sizeMode", "Size Mode"},
                                             {"size", "Size"},            {"sizeHigh", "Size High"},
                                             {"bitSize", "Bit Size"},     {"channels", "Channels"}};

void clipFilterChoice (UValueContainer& values, CmObject* target, int32 tag, const char8* name,
                       std::initializer_list<const char8*> entries, bool translate)
{
	auto* value = static_cast<UStringListValue*> (values.addStringListValue (target, tag, name));
	for (const char8* entry : entries)
	{
		String text (translate ? getTranslatedLiteral (entry) : nullptr);
		if (!translate)
		{
			text.assign (entry);
			text.toWideString ();
		}
		value->appendString (text.text16 ());
	}
}

} // namespace

// ---- PAudioClipFilter ----

PAudioClipFilter::PAudioClipFilter () : values (new UValueContainer)
{
	values->addStringValue (this, 0, "name");
	values->addIntValue (0, 2147483647, this, 1, "size");
	values->addIntValue (0, 2147483647, this, 2, "sizeHigh");
	clipFilterChoice (*values, this, 3, "sizeUnits", {"seconds", "minutes", "Frames", "Bytes"}, true);
	clipFilterChoice (*values, this, 1004, "sizeMode", {"Less than", "More than", "Between"}, true);
	clipFilterChoice (*values, this, 5, "bitSize", {"8", "16", "20", "24", "32"}, false);
	values->addValue (new UChannelValue, this, 6, "channels");
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kClipFilterGroup, 0, true))
	{
		int32 flags = criteria;
		if (group->getInt ("Flags", flags))
			criteria = flags;
		if (const char16* name = group->getStringValue ("Name"))
			values->setStringByName ("name", name);
		for (const ClipFilterKey& k : kClipFilterKeys)
		{
			int32 v = 0;
			if (group->getInt (k.key, v))
				values->setIntValueByName (k.value, v);
		}
	}
	applyEnabling ();
}

PAudioClipFilter::~PAudioClipFilter ()
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kClipFilterGroup, 0, true))
	{
		group->setInt ("Flags", criteria);
		String name;
		values->getTextByName ("name", name);
		group->setString ("Name", name.text16 () ? name.text16 () : u"");
		for (const ClipFilterKey& k : kClipFilterKeys)
			group->setInt (k.key, values->getIntValueByName (k.value));
	}
	if (expression)
		expression->release ();
	values->removeAll ();
	values->release ();
}

void PAudioClipFilter::writeDefaultSettings ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kClipFilterGroup, 0, true);
	int32 any = 0;
	if (!group || group->getInt ("Flags", any))
		return;
	group->setInt ("Flags", kName);
	group->setString ("Name", u"");
	for (const ClipFilterKey& k : kClipFilterKeys)
		group->setInt (k.key, std::string (k.key) == "Channels" ? 1 : 0);
}

void PAudioClipFilter::applyEnabling ()
{
	values->setEnabledByName ("name", (criteria & kName) != 0);
	for (const char8* name : {"size", "sizeUnits", "sizeMode"})
		values->setEnabledByName (name, (criteria & kSize) != 0);
	values->setEnabledByName ("sizeHigh", (criteria & kSize) && values->getIntValueByName ("sizeMode") == kBetween);
	values->setEnabledByName ("bitSize", (criteria & kBitSize) != 0);
	values->setEnabledByName ("channels", (criteria & kChannels) != 0);
}

void PAudioClipFilter::setCriterion (int32 criterion, bool on)
{
	criteria = on ? (criteria | criterion) : (criteria & ~criterion);
	applyEnabling ();
}

void PAudioClipFilter::updateFrom (CmObject* sender, int32 message)
{
	if (sender == values->findValue ("sizeMode"))
		values->setEnabledByName ("sizeHigh", values->isEnabledByName ("sizeMode") &&
		                                          values->getIntValueByName ("sizeMode") == kBetween);
}

void PAudioClipFilter::setActive (bool enabled)
{
	if (enabled)
	{
		applyEnabling ();
		return;
	}
	criteria = (values->isEnabledByName ("name") ? kName : 0) | (values->isEnabledByName ("size") ? kSize : 0) |
	           (values->isEnabledByName ("bitSize") ? kBitSize : 0) | (values->isEnabledByName ("channels") ? kChannels : 0);
	values->setAllEnabled (false);
	String name;
	values->getTextByName ("name", name);
	String pattern (u"*");
	if (name.text16 () && name.text16 ()[0])
	{
		pattern.append (name);
		pattern.append (u"*");
	}
	if (expression)
		expression->release ();
	expression = new CmRegularExpression (pattern.text16 (), false);
	static constexpr int32 kBits[] = {8, 16, 20, 24, 32};
	const int32 index = values->getIntValueByName ("bitSize");
	referenceBits = index >= 0 && index < 5 ? kBits[index] : 0;
	sizeUnits = values->getIntValueByName ("sizeUnits");
	sizeMode = values->getIntValueByName ("sizeMode");
	sizeLow = values->getIntValueByName ("size");
	sizeHigh = values->getIntValueByName ("sizeHigh");
	wantedChannels = values->getIntValueByName ("channels");
}

bool PAudioClipFilter::matches (const PClipFacts& facts, PMediaFinder& finder) const
{
	if (criteria & kName)
	{
		for (const PClipFacts::Region& region : facts.regions)
			if (!region.name.empty () && expression && expression->match (region.name.c_str ()))
				finder.addResult (adoptPtr (new PRegionClip (facts.clip.get (), region.marker.get ())).get ());
		if (!expression || !expression->match (facts.name.c_str ()))
			return false;
	}
	if (criteria & kSize)
	{
		int64 t = 0;
		const int64 seconds = facts.rate > 0 ? int64 (double (float (facts.frames) / facts.rate) + 0.5) : 0;
		switch (sizeUnits)
		{
			case kSeconds: t = seconds; break;
			case kMinutes: t = seconds / 60; break;
			case kFrames: t = facts.frames; break;
			case kBytes: t = facts.file ? FNFileSystem::instance ().getFileSize (*facts.file) : 0; break;
			default: t = 0; break;
		}
		switch (sizeMode)
		{
			case kLessThan:
				if (!(t < sizeLow))
					return false;
				break;
			case kMoreThan:
				if (!(t >= sizeLow))
					return false;
				break;
			case kBetween:
				if (!(sizeLow <= t && t < sizeHigh))
					return false;
				break;
			default: break;
		}
	}
	if ((criteria & kBitSize) && facts.bits != referenceBits)
		return false;
	if ((criteria & kChannels) && facts.channels != wantedChannels)
		return false;
	return true;
}

ONE_TIME_STARTUP (writeClipFilterDefaultsHook, "PAudioClipFilter", 50)
{
	PAudioClipFilter::writeDefaultSettings ();
	return true;
}

// ---- PMediaFinder ----

PMediaFinder::PMediaFinder (PPool* pool) : pool (pool), filter (adoptPtr (new PAudioClipFilter))
{
}

PMediaFinder::~PMediaFinder () = default;

PClipFacts::PClipFacts (PAudioClip* source)
: clip (sharePtr (source)),
  frames (source->getFrameCount ()),
  rate (source->getSampleRate ()),
  bits (source->getSampleSize ()),
  channels (source->getChannelCount ())
{
	if (const char16* text = source->getNameText ())
		name = text;
	if (const FPath* path = source->getContentPath (0))
		file = std::make_shared<FPath> (*path);
	for (int32 i = 0; i < source->countChildren (); i++)
		if (auto* region = FCast<MRegionMarker> (source->childAt (i)))
			regions.push_back ({sharePtr (region), region->getName () ? region->getName () : u""});
}

void PMediaFinder::beginSearch ()
{
	filter->setActive (false);
	results.clear ();
	snapshot.clear ();
	if (!pool)
		return;
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	// Only clips can match: other media are left out of the snapshot.
	for (PMediaDescriptor* medium : media)
		if (auto* clip = FCast<PAudioClip> (medium))
			snapshot.emplace_back (clip);
}

void PMediaFinder::search (const std::atomic<bool>& stop)
{
	for (const PClipFacts& facts : snapshot)
	{
		if (stop.load (std::memory_order_relaxed))
			break;
		if (filter->matches (facts, *this))
			addResult (facts.clip.get ());
	}
}

void PMediaFinder::endSearch ()
{
	snapshot.clear ();
	filter->setActive (true);
}

void PMediaFinder::addResult (CmObject* result)
{
	if (result)
		results.push_back (sharePtr (result));
}

PMediaFinderThread::PMediaFinderThread (PMediaFinder& finder, FUnknown* receiver)
: FThread ("Finder"), finder (finder), receiver (receiver)
{
}

int32 PMediaFinderThread::run ()
{
	// The finder thread: it reads only the finder's snapshot.
	finder.search (stopRequested);
	FMessenger::instance ()->post (receiver, new FMessage ("MsgFindFinished"));
	return 0;
}
