/*
 * Shows the mixer's group and effect channels as rows of a tree and turns menu choices and title
 * edits into calls on the mixer. Rows are not patched one by one: rebuildTree empties the root and
 * reads the mixer again, both after addChannel and when updateFrom hears of a changed kind. The
 * borrowed mixer pointer is the shared state, nulled once the mixer is destroyed, so the methods
 * that use it check it first.
 */
#include "editors/mixer/kpxgroupmatrixinformer.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "framework/tree/gtree.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/udrawport.h"
#include "ui/menus/umenu.h"

DEFINE_ABSTRACT_FCLASS (KpxGroupMatrixInformer, &KpxBusMatrixInformer::metaClass, 1);

namespace {

const char16* groupTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

// Accepts null, so callers can pass the result of FCast straight in, whatever object a row or
// message held.
bool isGroupOrEffect (const KPXChannel* channel)
{
	return channel &&
	       (channel->getKind () == KPXChannel::kGroupChannel || channel->getKind () == KPXChannel::kEffectChannel);
}

} // namespace

// Keeps the mixer a second time as a CmObject, the type updateFrom compares senders in. The
// closing rebuild picks up channels that existed before registration.
KpxGroupMatrixInformer::KpxGroupMatrixInformer (KPXMixerDevice* theMixer)
: KpxBusMatrixInformer (groupTr ("Group/FX"), kGroupFxKind), mixer (theMixer), mixerObject (theMixer)
{
	if (mixer)
		mixer->addDependent (this);
	rebuildTree ();
}

KpxGroupMatrixInformer::~KpxGroupMatrixInformer ()
{
	// A mixer that was destroyed earlier has already nulled this pointer, so only a living one is
	// asked to drop the dependent.
	if (mixer)
		mixer->removeDependent (this);
	if (tree && tree->getRoot ())
		tree->getRoot ()->removeAllChildren ();
}

void KpxGroupMatrixInformer::rebuildTree ()
{
	GTreeEntry* root = tree ? tree->getRoot () : nullptr;
	if (!root)
		return;
	refreshEntry (root, false, true);
	root->removeAllChildren ();
	// The order of this list is the row order: one group and two effect channels give group,
	// effect, effect, whichever was made first. Without a mixer the root stays empty.
	for (int32 kind : {int32 (KPXChannel::kGroupChannel), int32 (KPXChannel::kEffectChannel)})
		for (int32 i = 0; mixer && i < mixer->getChannelCountOfKind (kind); i++)
			if (KPXChannel* channel = mixer->getChannelOfKind (kind, i))
				if (GTreeEntry* row = tree->addEntry (root, channel, channel->getDisplayName ().text16 ()))
					row->setFlag (GTreeEntry::kEditable, true);
	refreshEntry (root, true, false);
}

void KpxGroupMatrixInformer::getCellText (CmObject* object, int32 column, String& cellText) const
{
	// Cleared first, so a foreign object, an unknown column or a channel without an input bus
	// leaves an empty text instead of the caller's old one.
	cellText.assign (u"");
	auto* channel = FCast<KPXChannel> (object);
	if (!isGroupOrEffect (channel))
		return;
	if (column == kNameColumn)
		cellText.assign (channel->getDisplayName ());
	else if (column == kSpeakersColumn)
		if (KpxOpBus* bus = channel->getInputBus (); bus && bus->getInputBus (0))
			if (const char16* name = bus->getInputBus (0)->getArrangement ().getTypeName ())
				cellText.assign (name);
}

bool KpxGroupMatrixInformer::isBusObject (CmObject* object) const
{
	return isGroupOrEffect (FCast<KPXChannel> (object));
}

bool KpxGroupMatrixInformer::renameBus (CmObject* object, const String& name)
{
	auto* channel = FCast<KPXChannel> (object);
	// An empty name is refused before the channel is touched, so the old name stays.
	if (!isGroupOrEffect (channel) || name.isEmpty ())
		return false;
	String wide (name);
	wide.toWideString ();
	channel->setDisplayName (wide.text16 ());
	if (GTreeEntry* row = tree->findEntry (channel))
		refreshEntry (row, true, false);
	return true;
}

KPXChannel* KpxGroupMatrixInformer::addChannel (int32 kind)
{
	if (!mixer || (kind != KPXChannel::kGroupChannel && kind != KPXChannel::kEffectChannel))
		return nullptr;
	// Passes one more than the present count: 1 for the first channel of a kind, 3 when two exist.
	KPXChannel* channel = mixer->createChannel (mixer->getChannelCountOfKind (kind) + 1, kind);
	if (!channel)
		return nullptr;
	// The row must exist before it can be looked up and selected, so this does not wait for the
	// mixer's own change message.
	rebuildTree ();
	if (GTreeEntry* row = tree->findEntry (channel))
		selectRows (std::vector<GTreeEntry*> (1, row));
	configurationChanged ();
	return channel;
}

bool KpxGroupMatrixInformer::canRemoveBus (CmObject* object)
{
	auto* channel = FCast<KPXChannel> (object);
	if (!isGroupOrEffect (channel))
		return false;
	KpxOpBus* bus = channel->getInputBus ();
	// A channel without an input bus goes unasked; otherwise the answer of confirmBusRemoval
	// decides.
	return !bus || KPXBusCollection::confirmBusRemoval (bus);
}

void KpxGroupMatrixInformer::removeBusChannel (CmObject* object)
{
	if (auto* channel = FCast<KPXChannel> (object); mixer && isGroupOrEffect (channel))
		mixer->removeChannel (channel);
}

KPXChannel* KpxGroupMatrixInformer::selectedChannel () const
{
	std::vector<GTreeEntry*> rows;
	collectSelectedBuses (nullptr, rows);
	// With several rows selected the first one counts, and its name is the one the menu shows.
	return rows.empty () ? nullptr : FCast<KPXChannel> (rows.front ()->getObject ());
}

int32 KpxGroupMatrixInformer::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("ContextMenu"))
	{
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		if (!menu)
			return 0;
		menu->appendItem (groupTr ("Add Group Channel"), kAddGroupTag, this);
		menu->appendItem (groupTr ("Add FX Channel"), kAddFxTag, this);
		if (KPXChannel* channel = selectedChannel ())
		{
			String title;
			// A wide copy, because the wide format takes its %s argument as 16-bit text; "Group 1"
			// gives Remove Channel "Group 1".
			String name (channel->getDisplayName ());
			name.toWideString ();
			title.formatWide (groupTr ("Remove Channel \"%s\""), name.text16 ());
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			menu->appendItem (title.text16 (), kRemoveChannelTag, this);
		}
		return 1;
	}
	if (message->hasId ("MenuSelect"))
	{
		switch (static_cast<int32> (message->getInt ("Tag")))
		{
			case kAddGroupTag: return addChannel (KPXChannel::kGroupChannel) ? 1 : 0;
			case kAddFxTag: return addChannel (KPXChannel::kEffectChannel) ? 1 : 0;
			case kRemoveChannelTag: return removeSelectedBus () ? 1 : 0;
			// Unknown tags end here with 0, while the same tags in MenuCanSelect go on to the base
			// class.
			default: return 0;
		}
	}
	// The context menu's items ask before it shows them: adding needs the
	// mixer, removing a selected channel (unanswered, all showed dead).
	if (message->hasId ("MenuCanSelect"))
		switch (static_cast<int32> (message->getInt ("Tag")))
		{
			case kAddGroupTag:
			case kAddFxTag: return mixer ? 1 : 0;
			case kRemoveChannelTag: return selectedChannel () ? 1 : 0;
			default: break;
		}
	return KpxBusMatrixInformer::handleMessage (message);
}

const char16* KpxGroupMatrixInformer::getObjectName (CmObject* object)
{
	// The name is held in the member so that the returned pointer outlives this call; the next
	// call overwrites it.
	getCellText (object, kNameColumn, text);
	if (text.isEmpty ())
		return nullptr;
	text.toWideString ();
	return text.text16 ();
}

bool KpxGroupMatrixInformer::setupColumns (GTreeEntry*, UColumnList& columns, bool folderView)
{
	if (folderView)
		return false;
	// Columns must be added in the order of the Columns enum, since drawEntry and getCellText go
	// by that index.
	columns.addColumn (200, groupTr ("Channel Name"));
	columns.addColumn (80, groupTr ("Speakers"));
	return true;
}

bool KpxGroupMatrixInformer::drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32)
{
	CmObject* object = entry ? entry->getObject () : nullptr;
	if (!object || column <= kNameColumn)
		return false;
	String cellText;
	getCellText (object, column, cellText);
	// An empty cell still answers true, just as a drawn one does; false is kept for the name
	// column and rows without an object.
	if (cellText.isEmpty ())
		return true;
	cellText.toWideString ();
	port.setFont (*getFont ());
	URect inset (cell);
	inset.left += 4;
	port.drawString (cellText.text16 (), inset, kTextLeft, 0);
	return true;
}

void KpxGroupMatrixInformer::updateFrom (CmObject* sender, int32 message)
{
	// The null check matters: mixerObject keeps its old address after the mixer is gone and must
	// not be matched again.
	if (mixer && sender == mixerObject)
	{
		if (message == kDestroyed)
		{
			mixer = nullptr;
			clearRows ();
			return;
		}
		// The mixer adds the channel kind to kKindChanged, so subtracting gives it back:
		// kKindChanged + kGroupChannel yields kGroupChannel. Other kinds and other mixer messages
		// leave the rows alone, and so does a change during a removal, because a rebuild would
		// replace every row.
		const int32 kind = message - int32 (KPXMixerDevice::kKindChanged);
		if (kind == KPXChannel::kGroupChannel || kind == KPXChannel::kEffectChannel)
			if (!isRemoving ())
				rebuildTree ();
		return;
	}
	KpxBusMatrixInformer::updateFrom (sender, message);
}
