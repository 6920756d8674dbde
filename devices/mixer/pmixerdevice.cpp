/*
 * Keeps channels in a child folder made on first use, and keeps an integer value in step with the
 * selected one. Counting and indexing go through the virtual list hooks, so selection and
 * automation also work on a list that a subclass gathers, while adding, removing and sorting act
 * on the folder itself. A selection change arrives in onChangeDone and is written to the value; an
 * edit of the value arrives in updateFrom, which queues a message that handleMessage turns into a
 * selection. The folder pointer is borrowed from the child list, so it has to be cleared whenever
 * the folder leaves that list.
 */
#include "devices/mixer/pmixerdevice.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "devices/mixer/pmixergroup.h"
#include "ports/pstudiolink.h"
#include "transport/solo/psolomanager.h"

#include <cstring>
#include <vector>

DEFINE_DEVICE_CLASS (PMixerDevice, &PDevice::metaClass, 0);
DEFINE_UVALUE_CLASS (PDeviceChannelValue, &UIntValue::metaClass, 0);

namespace {
constexpr const char8* kChannelsName = "Channels";
constexpr const char8* kSyncMessage = "SyncSelectionToValue";
} // namespace

//------------------------------------------------------------------------
// PDeviceChannelValue
//------------------------------------------------------------------------

int32 PDeviceChannelValue::getMax ()
{
	// Counted on each call, so the range follows added and removed channels without any update:
	// five channels give 4, one gives 0.
	const int32 count = mixer ? mixer->countChannels () : 0;
	return count > 0 ? count - 1 : 0;
}

void PDeviceChannelValue::toString (String& text)
{
	if (PMixerChannel* channel = mixer ? mixer->getChannel (getValue ()) : nullptr)
		text.assign (channel->getDisplayName ());
}

//------------------------------------------------------------------------
// PMixerDevice
//------------------------------------------------------------------------

PMixerDevice::PMixerDevice (const char8* name) : PDevice (name), selectedChannel (new PDeviceChannelValue (this))
{
}

// The selected-channel value is made anew because it points at its mixer; a shared or copied one
// would count and name the original's channels.
PMixerDevice::PMixerDevice (const PMixerDevice& other)
: PDevice (other),
  IMixerSelection (),
  selectedChannel (new PDeviceChannelValue (this)),
  copyCommand (other.copyCommand),
  pasteCommand (other.pasteCommand),
  initCommand (other.initCommand),
  sortPending (other.sortPending)
{
	// The device part cloned the children: the copy's folder is the clone
	// at the place of the original's.
	if (other.channelFolder)
		channelFolder = FCast<PDeviceNode> (getChild (other.indexOfChild (other.channelFolder)));
	// Runs after the folder is set, because the value's maximum is counted from the folder and
	// would be 0 before. During construction the list hooks are this class's own, not a
	// subclass's.
	selectedChannel->setValue (other.selectedChannel->getValue ());
	// A copied command that still targets the original would report its edits there. It is
	// detached here and bound to the copy when getParameterValue is next asked for it.
	for (UValue* value : {&copyCommand, &pasteCommand, &initCommand})
		if (value->getTargetObject () == &other)
			value->setTarget (nullptr, value->getTag (), false);
}

PMixerDevice::~PMixerDevice ()
{
	selectedChannel->release ();
	// The pointer is cleared before the folder goes, so list calls made meanwhile see no channels.
	// The qualified call bypasses overrides, and the release drops the reference that the child
	// list held.
	if (PDeviceNode* folder = channelFolder; folder && countChildren () > 0)
	{
		channelFolder = nullptr;
		if (FNode::removeChild (folder))
			folder->release ();
	}
}

tresult PMixerDevice::queryInterface (const TUID _iid, void** obj)
{
	if (IMixerSelection::iid.equals (_iid))
	{
		// The pointer handed out carries a reference that the caller must release. The cast
		// matters because IMixerSelection is the second base, whose address can differ from the
		// device's.
		addRef ();
		*obj = static_cast<IMixerSelection*> (this);
		return kResultOk;
	}
	return PDevice::queryInterface (_iid, obj);
}

void PMixerDevice::onChangeDone (int32 message)
{
	if (message == kSelectionChanged && selectedChannel)
	{
		// The loop stops at the first selected channel: with C and E selected among A to E the
		// position is 2. It stays at -1 when none is selected.
		int32 position = -1;
		for (int32 i = 0; i < countChannels () && position < 0; i++)
		{
			UValue* value = getChannel (i)->getParameterValue (PMixerChannel::kSelectedTag);
			if (value && value->getValue () > 0)
				position = i;
		}
		selectedChannel->setValue (position);
	}
	PDevice::onChangeDone (message);
}

void PMixerDevice::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value)
		return;
	if (value->getTag () == kSelectedChannelTag)
	{
		// Posting lets the edit finish before any channel is touched. Without a messenger the
		// value changes but the selection does not.
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<FObject*> (this), new FMessage (kSyncMessage));
		return;
	}
	PDevice::updateFrom (sender, message);
}

int32 PMixerDevice::handleMessage (FMessage* message)
{
	if (message && message->hasId (kSyncMessage))
	{
		// The value is read at delivery, not when the message was posted, so after quick edits to
		// 1 and then 3 channel 3 is selected. The null list stands for the installed one.
		if (PMixerChannel* channel = getChannel (selectedChannel->getValue ()))
			selectMixerChannel (channel, true, 1, nullptr);
		return 1;
	}
	return PDevice::handleMessage (message);
}

bool PMixerDevice::removeChild (FNode* child)
{
	// Forgetting the folder here keeps the list hooks off a node that is no longer a child, and
	// lets getChannelFolder make a new one later.
	if (child && child == channelFolder)
		channelFolder = nullptr;
	return PDevice::removeChild (child);
}

UValue* PMixerDevice::getParameterValue (int32 tag)
{
	UValue* value = nullptr;
	switch (tag)
	{
		case kSelectedChannelTag: value = selectedChannel; break;
		case kCopyTag: value = &copyCommand; break;
		case kPasteTag: value = &pasteCommand; break;
		case kInitTag: value = &initCommand; break;
		default: return PDevice::getParameterValue (tag);
	}
	// Binding happens on each lookup and gives the value its tag, which is what updateFrom
	// compares to recognise an edit of the selected channel.
	return bindValue (value, nullptr, tag);
}

UValue* PMixerDevice::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	struct Named
	{
		const char8* path;
		int32 tag;
	} const named[] = {{"selected", kSelectedChannelTag}, {"copy", kCopyTag}, {"paste", kPasteTag}, {"init", kInitTag}};
	for (const Named& entry : named)
		if (std::strcmp (path, entry.path) == 0)
			return getParameterValue (entry.tag);
	// The two display values belong to the studio when there is one, otherwise to the solo
	// manager, so they are not values of this mixer.
	PStudioLink* studio = PStudioLink::current ();
	if (std::strcmp (path, "soloDisplay") == 0)
		return studio ? studio->getSoloDisplayValue () : PSoloManager::instance ()->getSoloDisplayValue ();
	if (std::strcmp (path, "muteDisplay") == 0)
		return studio ? studio->getMuteDisplayValue () : PSoloManager::instance ()->getMuteDisplayValue ();
	return PDevice::getValueByPath (path);
}

bool PMixerDevice::setWriteEnabled (bool on, bool skipOwners)
{
	for (int32 i = 0; i < countChannels (); i++)
		getChannel (i)->setParameterValueAndNotify (kWriteEnableTag, on ? 1 : 0);
	return true;
}

bool PMixerDevice::isWriteEnabled ()
{
	for (int32 i = 0; i < countChannels (); i++)
		if (isWriteEnabledInSubtree (getChannel (i)))
			return true;
	return false;
}

bool PMixerDevice::setReadEnabled (bool on, bool skipOwners)
{
	for (int32 i = 0; i < countChannels (); i++)
		getChannel (i)->setParameterValueAndNotify (kReadEnableTag, on ? 1 : 0);
	return true;
}

bool PMixerDevice::isReadEnabled ()
{
	for (int32 i = 0; i < countChannels (); i++)
		if (isReadEnabledInSubtree (getChannel (i)))
			return true;
	return false;
}

void PMixerDevice::fixUpNode ()
{
	if (!channelFolder)
		return;
	// Each channel is compared only with those before it, so the first holder of a name keeps it
	// and only later ones are renamed. One match is enough, hence the break.
	for (int32 i = 1; i < channelFolder->countChildren (); i++)
	{
		FNode* channel = channelFolder->getChild (i);
		for (int32 j = 0; j < i; j++)
			if (std::strcmp (channelFolder->getChild (j)->getName (), channel->getName ()) == 0)
			{
				String trimmed (channel->getName ());
				trimmed.trim ();
				channel->setName (trimmed.text8 ());
				break;
			}
	}
	for (int32 i = 0; i < countChannels (); i++)
		getChannel (i)->fixUpNode ();
}

int32 PMixerDevice::countListedChannels () const
{
	// The folder is consulted only while the device still has children; a device whose children
	// are gone answers 0 without touching the pointer.
	return channelFolder && countChildren () > 0 ? channelFolder->countChildren () : 0;
}

PMixerChannel* PMixerDevice::getListedChannel (int32 index) const
{
	if (!channelFolder || countChildren () == 0)
		return nullptr;
	// Loops in this class dereference the answer for indices below the count, so an override has
	// to return a channel for each of them.
	return FCast<PMixerChannel> (channelFolder->getChild (index));
}

int32 PMixerDevice::indexOfListedChannel (PMixerChannel* channel) const
{
	return channelFolder && countChildren () > 0 ? channelFolder->indexOfChild (channel) : -1;
}

bool PMixerDevice::addChannel (PMixerChannel* channel, int32 flags)
{
	if (!channel)
		return false;
	// -1 appends. With orders 1, 2, 2, 3 and a new channel of order 2 the position is 1, ahead of
	// its equals.
	int32 position = -1;
	if (flags & kInsertByOrder)
		for (int32 i = 0; i < countChannels () && position < 0; i++)
			if (getChannel (i)->getOrder () >= channel->getOrder ())
				position = i;
	if (!getChannelFolder (true))
	{
		// The caller's reference was taken over on entry, so failure has to drop it as well; after
		// false the caller must not use the channel unless it holds another reference.
		channel->release ();
		return false;
	}
	if (!channelFolder->insertChild (channel, position))
	{
		channel->release ();
		return false;
	}
	postChange (kChanged);
	return true;
}

bool PMixerDevice::removeChannel (PMixerChannel* channel)
{
	if (!channelFolder || countChildren () == 0 || !channel || !channelFolder->removeChild (channel))
		return false;
	channel->release ();
	postChange (kChanged);
	return true;
}

void PMixerDevice::returnTrackChannel (FUnknown* channel)
{
	FObject* object = nullptr;
	if (!channel || channel->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return;
	// The query added a reference that is given back at once. The object stays valid below because
	// the caller still holds its own.
	object->release ();
	if (auto* lent = FCast<PMixerChannel> (object))
		removeChannel (lent);
}

bool PMixerDevice::sortChannels (bool force)
{
	// Without a mark nothing is sorted and no change is posted, yet the answer is still true.
	if (!force && !sortPending)
		return true;
	if (channelFolder)
		channelFolder->sortChildren ();
	sortPending = false;
	postChange (kChanged);
	return true;
}

PDeviceNode* PMixerDevice::createChannelFolder ()
{
	return new PDeviceNode (kChannelsName, nullptr, this);
}

PDeviceNode* PMixerDevice::getChannelFolder (bool create)
{
	if (!channelFolder && create)
	{
		PDeviceNode* folder = createChannelFolder ();
		if (!folder || !addChild (folder))
		{
			if (folder)
				folder->release ();
			return nullptr;
		}
		// Stored only once the child list has accepted the folder, so a failed attempt leaves the
		// pointer null and the next call tries again.
		channelFolder = folder;
	}
	return channelFolder;
}

int32 PMixerDevice::linkChannels ()
{
	std::vector<PMixerChannel*> selected;
	// The number gathered so far is the index of the next selected channel, and the first null
	// ends the list.
	while (PMixerChannel* channel = getSelectedChannel (int32 (selected.size ())))
		selected.push_back (channel);
	return createLinkGroupWithSetup (selected) ? 1 : 0;
}

int32 PMixerDevice::unlinkChannels ()
{
	int32 dissolved = 0;
	// Several selected channels may share a group, so the count only serves to tell none from
	// some.
	for (int32 n = 0; PMixerChannel* channel = getSelectedChannel (n); n++)
		if (leaveLinkGroupOfChannel (channel))
			dissolved++;
	return dissolved > 0 ? 1 : 0;
}

PMixerChannel* PMixerDevice::getSelectedChannel (int32 n) const
{
	for (int32 i = 0; i < countChannels (); i++)
	{
		UValue* value = getChannel (i)->getParameterValue (PMixerChannel::kSelectedTag);
		// n goes down only at selected channels. With A, C and D selected and n 1, A lowers it to
		// 0, B is passed over and C is returned.
		if (value && value->getValue () > 0 && n-- == 0)
			return getChannel (i);
	}
	return nullptr;
}
