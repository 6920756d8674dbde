#include "devices/mixer/pmixerset.h"

#include "core/fstreamer.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>

DEFINE_FCLASS (PMixerSetFolder, &CmObject::metaClass, 0);
DEFINE_FCLASS (PMixerSet, &CmObject::metaClass, 0);

namespace {

/** The smallest folder body: channel count, flags and an empty title. */
constexpr int64 kSmallestFolderBody = 12;

/** Whether count items of itemSize bytes can still be in the stream (a
 * stream that cannot tell is trusted: its reads fail where it ends). */
bool fitsStream (FStreamer& stream, int64 count, int64 itemSize)
{
	if (count < 0)
		return false;
	const int64 left = streamBytesLeft (stream);
	return left < 0 || count * itemSize <= left;
}

/** Room reserved ahead for count items: a stream that cannot tell its size
 * may still hold a count far beyond its bytes, so the list grows as items
 * actually read rather than being sized by the count. */
size_t reserveFor (int32 count)
{
	constexpr int32 kAhead = 4096;
	return static_cast<size_t> (std::clamp (count, 0, kAhead));
}

/** An archive entry's body is the object's stream body. */
template <class Object> bool readFromArchive (Object& object, FArchive& archive)
{
	FStream* stream = archive.getStream ();
	return stream && object.readBody (*stream) && archive.checkStatus () == 0;
}

template <class Object> bool writeToArchive (Object& object, FArchive& archive)
{
	FStream* stream = archive.getStream ();
	return stream && object.writeBody (*stream) && archive.checkStatus () == 0;
}


/** The layout's keys in the attribute form, in their stored order; storing
 * and loading walk the one list. */
const struct
{
	const char8* name;
	int32 PMixerSet::Layout::* member;
} kLayoutKeys[] = {
    {"X", &PMixerSet::Layout::x},
    {"Y", &PMixerSet::Layout::y},
    {"Width", &PMixerSet::Layout::width},
    {"Height", &PMixerSet::Layout::height},
    {"Horizontal Scroll", &PMixerSet::Layout::horizontalScroll},
    {"Vertical Scroll", &PMixerSet::Layout::verticalScroll},
    {"Horizontal Zoom", &PMixerSet::Layout::horizontalZoom},
    {"Vertical Zoom", &PMixerSet::Layout::verticalZoom},
    {"Flags", &PMixerSet::Layout::flags},
};

} // namespace

//------------------------------------------------------------------------
// PMixerSetFolder
//------------------------------------------------------------------------
PMixerSetFolder::PMixerSetFolder (int32 count, const char16* text)
{
	setTitle (text);
	setChannelCount (count);
}

void PMixerSetFolder::setChannelCount (int32 count)
{
	count = std::max (count, 0);
	if (count > getCapacity ())
		channelFlags.resize (static_cast<size_t> (count), 1);
	channelCount = count;
}

bool PMixerSetFolder::testChannelFlags (int32 channel, int32 mask) const
{
	if (channel < 0 || channel >= channelCount || channel >= getCapacity ())
		return false;
	return (channelFlags[static_cast<size_t> (channel)] & mask) != 0;
}

void PMixerSetFolder::changeChannelFlags (int32 channel, int32 mask, bool on)
{
	if (channel < 0 || channel >= channelCount || channel >= getCapacity ())
		return;
	int32& word = channelFlags[static_cast<size_t> (channel)];
	word = on ? (word | mask) : (word & ~mask);
}

int32 PMixerSetFolder::getChannelWord (int32 channel) const
{
	if (channel < 0 || channel >= getCapacity ())
		return 1;
	return channelFlags[static_cast<size_t> (channel)];
}

bool PMixerSetFolder::readBody (FStreamer& stream)
{
	int32 count = 0;
	int32 storedFlags = 0;
	if (!stream.readInt32 (count) || !stream.readInt32 (storedFlags))
		return false;
	// The words and the title's length word must still be there (a count
	// of -1 would pass as zero words plus the title's).
	if (count < 0 || !fitsStream (stream, int64 (count) + 1, 4))
		return false;
	std::vector<int32> words;
	words.reserve (reserveFor (count));
	for (int32 i = 0; i < count; i++)
	{
		int32 word = 0;
		if (!stream.readInt32 (word))
			return false;
		words.push_back (word);
	}
	String storedTitle;
	if (!readStringFromStream (storedTitle, stream))
		return false;
	flags = storedFlags;
	setChannelCount (count);
	std::copy (words.begin (), words.end (), channelFlags.begin ());
	title.assign (storedTitle);
	return true;
}

bool PMixerSetFolder::writeBody (FStreamer& stream)
{
	bool ok = stream.writeInt32 (channelCount) && stream.writeInt32 (flags);
	for (int32 i = 0; ok && i < channelCount; i++)
		ok = stream.writeInt32 (getChannelWord (i));
	return ok && writeStringToStream (title, stream);
}

bool PMixerSetFolder::load (FArchive& archive)
{
	return readFromArchive (*this, archive);
}

bool PMixerSetFolder::store (FArchive& archive)
{
	return writeToArchive (*this, archive);
}

bool PMixerSetFolder::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Flags", flags);
	attributes.setInt ("NumChannels", channelCount);
	for (int32 i = 0; i < channelCount; i++)
		attributes.addInt ("ChannelFlags", getChannelWord (i));
	attributes.setString ("Title", title);
	return true;
}

bool PMixerSetFolder::loadAttributes (FAttributes& attributes)
{
	attributes.getInt32 ("Flags", flags);
	int32 count = channelCount;
	attributes.getInt32 ("NumChannels", count);
	// Only as many words as the list holds are made: a count beyond it fails
	// before anything is allocated.
	if (count < 0 || count > attributes.countList ("ChannelFlags"))
		return false;
	setChannelCount (count);
	attributes.resetList ("ChannelFlags");
	for (int32 i = 0; i < count; i++)
	{
		int32 word = 1;
		if (!attributes.nextInt32 ("ChannelFlags", word))
			return false;
		channelFlags[static_cast<size_t> (i)] = word;
	}
	String text;
	if (attributes.getString ("Title", text))
		title.assign (text);
	return true;
}

//------------------------------------------------------------------------
// PMixerSet
//------------------------------------------------------------------------
PMixerSet::PMixerSet () : title (u"Default")
{
	folders.ownership = CmContainer::kOwns;
}

PMixerSet::PMixerSet (const char16* text) : title (text ? text : u"")
{
	folders.ownership = CmContainer::kOwns;
}

PMixerSet::PMixerSet (const PMixerSet& other)
: CmObject (other), folderCount (0), layout (other.layout), title (other.title)
{
	folders.ownership = CmContainer::kOwns;
	for (int32 i = 0; i < other.folderCount; i++)
		if (PMixerSetFolder* folder = other.getFolder (i))
		{
			folders.add (new PMixerSetFolder (*folder));
			folderCount++;
		}
}

PMixerSet::~PMixerSet ()
{
	notifyChanged (kDestroyed);
	folders.removeAll ();
}

PMixerSetFolder* PMixerSet::getFolder (int32 index) const
{
	if (index < 0 || index >= folderCount)
		return nullptr;
	return static_cast<PMixerSetFolder*> (folders.at (index));
}

void PMixerSet::setTitle (const char16* text)
{
	title.assign (text ? text : u"");
	notifyChanged (kChanged);
}

void PMixerSet::addFolder (int32 channelCount, const char16* folderTitle)
{
	folders.add (new PMixerSetFolder (channelCount, folderTitle));
	folderCount++;
	notifyChanged (kChanged);
}

void PMixerSet::setFolderChannelCount (int32 folder, int32 count)
{
	PMixerSetFolder* entry = getFolder (folder);
	if (!entry || entry->getChannelCount () == std::max (count, 0))
		return;
	entry->setChannelCount (count);
	notifyChanged (kChanged);
}

int32 PMixerSet::getFolderChannelCount (int32 folder) const
{
	PMixerSetFolder* entry = getFolder (folder);
	return entry ? entry->getChannelCount () : 0;
}

String PMixerSet::getFolderTitle (int32 folder) const
{
	PMixerSetFolder* entry = getFolder (folder);
	return entry ? entry->getTitle () : String ();
}

bool PMixerSet::testChannelFlags (int32 folder, int32 channel, int32 mask) const
{
	PMixerSetFolder* entry = getFolder (folder);
	return entry && entry->testChannelFlags (channel, mask);
}

void PMixerSet::changeChannelFlags (int32 folder, int32 channel, int32 mask, bool on)
{
	PMixerSetFolder* entry = getFolder (folder);
	if (!entry || channel < 0 || channel >= entry->getChannelCount ())
		return;
	const int32 before = entry->getChannelWord (channel);
	if ((on ? (before | mask) : (before & ~mask)) == before)
		return;
	entry->changeChannelFlags (channel, mask, on);
	notifyChanged (kChanged);
}

bool PMixerSet::isFolderFlagSet (int32 folder) const
{
	PMixerSetFolder* entry = getFolder (folder);
	return entry && entry->isFolderFlagSet ();
}

void PMixerSet::setFolderFlag (int32 folder, bool on)
{
	if (PMixerSetFolder* entry = getFolder (folder))
		entry->setFolderFlag (on);
}

int32 PMixerSet::countShownInFolder (int32 folder) const
{
	PMixerSetFolder* entry = getFolder (folder);
	int32 shown = 0;
	for (int32 i = 0; entry && i < entry->getChannelCount (); i++)
		if (entry->testChannelFlags (i, PMixerSetFolder::kShown))
			shown++;
	return shown;
}

int32 PMixerSet::countHiddenInFolder (int32 folder) const
{
	return getFolderChannelCount (folder) - countShownInFolder (folder);
}

int32 PMixerSet::countShownChannels () const
{
	int32 shown = 0;
	for (int32 i = 0; i < folderCount; i++)
		shown += countShownInFolder (i);
	return shown;
}

int32 PMixerSet::getChannelIndexOfShown (int32 n) const
{
	if (n < 0)
		return -1;
	int32 base = 0;
	for (int32 f = 0; f < folderCount; f++)
	{
		PMixerSetFolder* entry = getFolder (f);
		for (int32 i = 0; i < entry->getChannelCount (); i++)
			if (entry->testChannelFlags (i, PMixerSetFolder::kShown) && n-- == 0)
				return base + i;
		base += entry->getChannelCount ();
	}
	return -1;
}

void PMixerSet::takeFolders (std::vector<PMixerSetFolder*>& list)
{
	folders.removeAll ();
	for (PMixerSetFolder* folder : list)
		folders.add (folder);
	folderCount = static_cast<int32> (list.size ());
	list.clear ();
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------
bool PMixerSet::readBody (FStreamer& stream)
{
	int32 count = 0;
	Layout stored;
	bool ok = stream.readInt32 (count);
	for (int32* field : {&stored.x, &stored.y, &stored.width, &stored.height, &stored.horizontalScroll,
	                     &stored.verticalScroll, &stored.horizontalZoom, &stored.verticalZoom, &stored.flags})
		ok = ok && stream.readInt32 (*field);
	String storedTitle;
	// Everything is read aside first: a body that does not read leaves the
	// set as it was. A count the stream cannot hold is refused at once.
	if (!ok || !readStringFromStream (storedTitle, stream) || !fitsStream (stream, count, kSmallestFolderBody))
		return false;
	std::vector<PMixerSetFolder*> list;
	list.reserve (reserveFor (count));
	for (int32 i = 0; i < count; i++)
	{
		auto* folder = new PMixerSetFolder;
		list.push_back (folder);
		if (!folder->readBody (stream))
		{
			for (PMixerSetFolder* made : list)
				made->release ();
			return false;
		}
	}
	layout = stored;
	title.assign (storedTitle);
	takeFolders (list);
	return true;
}

bool PMixerSet::writeBody (FStreamer& stream)
{
	bool ok = stream.writeInt32 (folderCount);
	for (int32 field : {layout.x, layout.y, layout.width, layout.height, layout.horizontalScroll,
	                    layout.verticalScroll, layout.horizontalZoom, layout.verticalZoom, layout.flags})
		ok = ok && stream.writeInt32 (field);
	ok = ok && writeStringToStream (title, stream);
	for (int32 i = 0; ok && i < folderCount; i++)
		ok = getFolder (i)->writeBody (stream);
	return ok;
}

bool PMixerSet::load (FArchive& archive)
{
	return readFromArchive (*this, archive);
}

bool PMixerSet::store (FArchive& archive)
{
	return writeToArchive (*this, archive);
}

bool PMixerSet::storeAttributes (FAttributes& attributes)
{
	for (const auto& key : kLayoutKeys)
		attributes.setInt (key.name, layout.*key.member);
	attributes.setString ("Title", title);
	for (int32 i = 0; i < folderCount; i++)
	{
		auto* set = new FAttributes;
		getFolder (i)->storeAttributes (*set);
		attributes.addSubAttributes ("Folders", set);
	}
	return true;
}

bool PMixerSet::loadAttributes (FAttributes& attributes)
{
	folders.removeAll ();
	folderCount = 0;
	for (const auto& key : kLayoutKeys)
		attributes.getInt32 (key.name, layout.*key.member);
	String text;
	if (attributes.getString ("Title", text))
		title.assign (text);
	std::vector<PMixerSetFolder*> list;
	attributes.resetList ("Folders");
	while (FAttributes* next = attributes.nextSubAttributes ("Folders"))
	{
		IPtr<FAttributes> set = IPtr<FAttributes>::adopt (next);
		auto* folder = new PMixerSetFolder;
		if (!folder->loadAttributes (*set))
		{
			folder->release ();
			break;
		}
		list.push_back (folder);
	}
	takeFolders (list);
	return true;
}
