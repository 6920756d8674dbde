/*
 * Builds a tree of mixer channels grouped by kind and lets the user pick one channel, or mark
 * several, for an audio export. The controller owns the tree and keeps it in step with the mixer;
 * the informer answers the viewer's questions about filtering, check boxes and clicks on that same
 * tree. A click changes a node, the node notifies the controller, and the controller passes the
 * change on to its own dependents. Choices are saved as channel paths on the active project and
 * matched against the mixer's channels when restored. The single choice and the marks are held
 * separately, so switching modes loses neither.
 */
#include "export/job/paudioexportbuscontroller.h"
#include "ui/graphics/ufont.h"

#include "export/job/exportprojectface.h"

#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "export/job/exportskinelement.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "model/data/iprojectobject.h"
#include "model/data/mobjectbehind.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "ui/app/uapplication.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (AENodeBase, &CmObject::metaClass, 0);
DEFINE_FCLASS (AEChannelTypeNode, &AENodeBase::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (AEChannelNode, &AENodeBase::metaClass, 0);
DEFINE_FCLASS (AEBusTreeInformer, &GTreeInformer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PAudioExportBusController, &UValueContainer::metaClass, 0);

// The order here is the order of the groups in the tree, and each index pairs with the same index
// in kKindTitles: index 1 is kind 2, titled "Group Channels". The extra last entry, -1, lies
// beyond kKindCount, so the loops over the kinds do not reach it. Insert or move entries in both
// tables together.
const int32 PAudioExportBusController::kKinds[kKindCount + 1] = {8, 2, 6, 4, 3, 5, 1, -1};
const char8* const PAudioExportBusController::kKindTitles[kKindCount] = {
    "Output Channels", "Group Channels",          "FX Channels",   "Instrument Tracks",
    "KPX Instrument Channels", "Tether Channels", "Audio Channels"};

namespace {

/** Case-insensitive substring test; an empty needle is never contained. */
bool busTreeContains (const String& text, const String& needle)
{
	return !needle.isEmpty () && text.find (0, needle, -1, 1) >= 0;
}

/** The value's text (a text value's whole text). */
String busTreeValueText (UValue* value)
{
	// A string value hands over its text at full length; other values go through the fixed
	// 128-character buffer, which is zeroed first so that it reads as empty if nothing is written.
	if (auto* text = FCast<UStringValue> (value))
		return text->getText ();
	char16 buffer[128] = {};
	value->getText128 (buffer);
	return String (buffer);
}

/** The node of an entry when it is a tree node, else null. */
AENodeBase* busTreeNode (GTreeEntry* entry)
{
	return entry ? FCast<AENodeBase> (entry->getObject ()) : nullptr;
}

/** The node when it is a channel node of exactly that class. */
AEChannelNode* busTreeChannelNode (GTreeEntry* entry)
{
	CmObject* object = entry ? entry->getObject () : nullptr;
	return object && object->isA (AEChannelNode::kFClassName) ? static_cast<AEChannelNode*> (object) : nullptr;
}

} // namespace

//------------------------------------------------------------------------
AEChannelNode::AEChannelNode (KPXChannel* channel) : channel (channel)
{
	// A node without a channel keeps an empty name and no name value, so the other methods have to
	// test both pointers.
	if (!channel)
		return;
	// The reference keeps the channel usable as long as the node lives, even after the mixer has
	// stopped listing it; mixerHolds relies on that when it asks such a channel for its kind.
	channel->addRef ();
	name.assign (channel->getDisplayName ());
	nameValue = channel->getParameterValue (1024);
	if (nameValue)
		nameValue->addDependent (this);
}

AEChannelNode::~AEChannelNode ()
{
	// The name value outlives the node in the normal case, so the node must leave its dependents
	// here. After kDestroyed the pointer is already null and nothing is touched.
	if (nameValue)
		nameValue->removeDependent (this);
	if (channel)
		channel->release ();
}

void AEChannelNode::setSelected (bool state, bool notify)
{
	// Setting the state a node already has sends nothing, so marking a marked channel again causes
	// no change message.
	if (state == selected)
		return;
	selected = state;
	// Callers that switch many nodes at once pass false and send one change themselves, as the
	// click on a kind does.
	if (notify)
		notifyChanged (kChanged);
}

void AEChannelNode::updateFrom (CmObject* sender, int32 message)
{
	if (!nameValue || sender != nameValue)
		return;
	// The node takes no reference on the name value, so it must drop the pointer when the value
	// goes; otherwise the destructor would call into a dead object.
	if (message == kDestroyed)
	{
		nameValue->removeDependent (this);
		nameValue = nullptr;
	}
	else if (message == kChanged)
	{
		name = busTreeValueText (nameValue);
		// A rename has its own message, so the controller redraws the viewer without reporting a
		// changed selection.
		notifyChanged (kRenamed);
	}
}

//------------------------------------------------------------------------
const char16* AEBusTreeInformer::getEntryTitle (CmObject* object) const
{
	auto* node = FCast<AENodeBase> (object);
	return node ? node->getName ().text16 () : nullptr;
}

bool AEBusTreeInformer::isOwnObject (CmObject* object) const
{
	return FCast<AENodeBase> (object) != nullptr;
}

// Walks the whole tree and compares channel pointers. Null means that the channel has no node yet,
// which syncFor takes as the sign to synchronise with the mixer.
AEChannelNode* AEBusTreeInformer::findNode (KPXChannel* channel) const
{
	if (!tree || !channel)
		return nullptr;
	GTreeIterator it (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = it.next ())
		if (AEChannelNode* node = busTreeChannelNode (entry); node && node->getChannel () == channel)
			return node;
	return nullptr;
}

AEChannelNode* AEBusTreeInformer::firstChannelNode (const AEChannelNode* except) const
{
	if (!tree)
		return nullptr;
	GTreeIterator it (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = it.next ())
		if (AEChannelNode* node = busTreeChannelNode (entry); node && node != except)
			return node;
	return nullptr;
}

// Makes the channel the single choice. A null or unlisted channel falls back to the first channel
// node in tree order, or to null when the tree holds no channels; deselectChannel uses this by
// passing null.
void AEBusTreeInformer::selectSingle (KPXChannel* channel)
{
	if (AEChannelNode* node = findNode (channel))
	{
		singleSelection = node;
		return;
	}
	singleSelection = firstChannelNode ();
	redrawViewer ();
}

GTreeViewerBase* AEBusTreeInformer::firstViewer () const
{
	return countViews () > 0 ? FCast<GTreeViewerBase> (getView (0)) : nullptr;
}

void AEBusTreeInformer::redrawViewer () const
{
	if (GTreeViewerBase* viewer = firstViewer ())
		viewer->invalidate ();
}

void AEBusTreeInformer::setMultiSelect (bool multi)
{
	// The mode is stored even when there is no viewer yet. createView calls this again with the
	// current mode, so a new view receives its flags then.
	multiSelect = multi;
	GTreeViewerBase* viewer = firstViewer ();
	if (!viewer)
		return;
	int32 viewerFlags = viewer->getFlags ();
	if (multi)
		viewerFlags |= GTreeViewerBase::kMultiSelect;
	else
		viewerFlags &= ~GTreeViewerBase::kMultiSelect;
	auto* treeViewer = FCast<GTreeViewer> (viewer);
	if (treeViewer)
	{
		// Single mode keeps the whole tree expanded so that the one choice can be seen; multiple
		// mode drops that flag and lets groups be collapsed.
		if (multi)
			viewerFlags &= ~GTreeViewerBase::kAllExpanded;
		else
			viewerFlags |= GTreeViewerBase::kAllExpanded;
	}
	viewer->setFlags (viewerFlags);
	if (treeViewer && !multi)
	{
		// The flags are already set at this point. Expanding comes before revealing, since the
		// chosen row may sit inside a collapsed group.
		treeViewer->expandAll (true);
		if (singleSelection)
		{
			GTreeIterator it (*tree, GTreeIterator::kAllObjects);
			while (GTreeEntry* entry = it.next ())
				if (entry->getObject () == singleSelection)
				{
					treeViewer->revealEntry (entry, false);
					break;
				}
		}
	}
	viewer->invalidate ();
}

void AEBusTreeInformer::setChannelSelected (KPXChannel* channel, bool selected)
{
	if (AEChannelNode* node = findNode (channel))
		node->setSelected (selected, true);
}

// Clears the marks only; the single choice stays as it is. Nodes that were marked each send a
// change.
void AEBusTreeInformer::deselectAll ()
{
	if (!tree)
		return;
	GTreeIterator it (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = it.next ())
		if (AENodeBase* node = busTreeNode (entry))
			node->setSelected (false, true);
}

void AEBusTreeInformer::setFilterText (const String& text)
{
	// Setting the same text again skips the new layout and the redraw.
	if (text == filterText)
		return;
	filterText = text;
	if (GTreeViewerBase* viewer = firstViewer ())
	{
		// The filter changes how many rows are listed, so the content size has to be worked out
		// again before the redraw.
		viewer->updateContentSize (true, true);
		viewer->invalidate ();
	}
}

bool AEBusTreeInformer::isChosen (const AEChannelNode* node) const
{
	// The two modes read different state: a node's own mark in multiple mode, the one remembered
	// pointer in single mode.
	return multiSelect ? node->isSelected () : node == singleSelection;
}

// Decides whether a row is listed. With the filter "gui", a channel "Guitar" under "Audio
// Channels" shows by its own name, and its group shows because a child does. With "audio", the
// group title matches, so every channel below it shows whatever its name. Entries that carry no
// node of this tree are accepted.
bool AEBusTreeInformer::accepts (GTreeEntry* entry) const
{
	AENodeBase* node = busTreeNode (entry);
	if (!node)
		return true;
	if (auto* channelNode = FCast<AEChannelNode> (node))
	{
		// A chosen channel always shows, so a filter never hides the choice.
		if (isChosen (channelNode) || filterText.isEmpty () || busTreeContains (node->getName (), filterText))
			return true;
		AENodeBase* parent = busTreeNode (entry->getParentEntry ());
		return parent && FCast<AEChannelTypeNode> (parent) && busTreeContains (parent->getName (), filterText);
	}
	// A kind: never without channels; with its title matching all of it;
	// else when one of its channels shows.
	if (!entry->getFirstChild ())
		return false;
	if (busTreeContains (node->getName (), filterText))
		return true;
	// With an empty filter the title test above fails, since an empty needle is never contained,
	// but the first child is accepted and so the group shows.
	for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
		if (accepts (child))
			return true;
	return false;
}

// Looks only at children the filter lets through, so a group's box describes what the user sees.
// Both results stay false when no child is listed.
void AEBusTreeInformer::markedChildren (GTreeEntry* entry, bool& anyOn, bool& anyOff) const
{
	anyOn = false;
	anyOff = false;
	for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
		if (AENodeBase* childNode = busTreeNode (child); childNode && accepts (child))
			(childNode->isSelected () ? anyOn : anyOff) = true;
}

// Returns -1 for no box, 0 for off, 1 for on and 2 for partly on. A group with three listed
// channels, one of them marked, has both anyOn and anyOff set and gives 2. Groups have no box in
// single mode, as a group cannot be the one choice.
int32 AEBusTreeInformer::getCheckState (GTreeEntry* entry) const
{
	AENodeBase* node = busTreeNode (entry);
	if (!node)
		return -1;
	if (auto* channelNode = FCast<AEChannelNode> (node))
		return isChosen (channelNode) ? 1 : 0;
	if (!multiSelect)
		return -1;
	bool anyOn = false;
	bool anyOff = false;
	markedChildren (entry, anyOn, anyOff);
	return anyOn ? (anyOff ? 2 : 1) : 0;
}

bool AEBusTreeInformer::drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32)
{
	// Other columns are given -1 as well, so nothing is drawn for them here.
	const int32 state = column == kCheckColumn ? getCheckState (entry) : -1;
	if (state < 0)
		return true;
	// The browser scheme's box; a skin without it draws the viewer's.
	UScheme* scheme = UIWizard::findScheme ("mediabrowser");
	if (!scheme)
		if (GTreeViewerBase* viewer = firstViewer ())
			scheme = viewer->getScheme ();
	if (!scheme)
		scheme = UScheme::getCurrent ();
	if (!scheme)
		return true;
	UColor frame;
	frame.setNamed (7);
	// The mark in the rows' text colour (half covered for a kind partly
	// chosen): black, the table's colour 0, vanished on the dark skin's
	// unfilled box.
	UColor mark;
	if (UFont* font = getFont ())
	{
		mark = font->getColor ();
		if (state == 2)
			mark.alpha = (uint16)(mark.alpha / 2);
	}
	else
		mark.setNamed (state == 2 ? 7 : 0);
	// The state goes to the scheme unchanged, so the values from getCheckState have to stay ones
	// that drawCheckBox understands.
	scheme->drawCheckBox (port, cell, state, frame, scheme->getColor (28), mark, kCheckBoxSize);
	return true;
}

bool AEBusTreeInformer::setupColumns (GTreeEntry*, UColumnList& columns, bool)
{
	columns.addColumn (kTitleWidth, nullptr);
	columns.addColumn (kCheckWidth, nullptr);
	columns.moveColumn (0, 1);
	return true;
}

namespace {

/** Redraws the entry's row and, when the entry is no longer listed, the
 * whole viewer. */
void busTreeRedrawRow (AEBusTreeInformer& informer, GTreeViewerBase* viewer, GTreeEntry* entry)
{
	if (!viewer || !entry)
		return;
	// A row that was just switched off may no longer pass the filter, having been listed only
	// because it was chosen. The rows below it then move up, and redrawing the one row would not
	// be enough.
	viewer->invalidateEntry (entry);
	if (!informer.accepts (entry))
		viewer->invalidate ();
}

} // namespace

// Carries out a click for both modes. In single mode the clicked entry becomes the choice and the
// row selection is ignored; in multiple mode the rows in rowSelection are switched and the entry
// itself is not consulted.
int32 AEBusTreeInformer::onEntryClick (GTreeEntry* entry, int32 column, const std::vector<GTreeEntry*>& rowSelection,
                                       int32 clickFlags, GTreeViewerBase* viewer)
{
	// Column 1 reacts to any click. Column 0 needs bit 0x1, which editCell passes on for a double
	// click, so a plain click on a title only selects the row.
	if (!(column == 1 || (column == 0 && (clickFlags & 0x1))))
		return 0;
	if (!multiSelect)
	{
		if (AEChannelNode* node = busTreeChannelNode (entry))
		{
			// The old choice has to be remembered before it is replaced, because its row must be
			// redrawn without the mark and may drop out of the filtered list.
			AEChannelNode* previous = singleSelection;
			GTreeEntry* previousEntry = nullptr;
			if (viewer && previous)
			{
				GTreeIterator it (*tree, GTreeIterator::kAllObjects);
				while (GTreeEntry* candidate = it.next ())
					if (candidate->getObject () == previous)
					{
						previousEntry = candidate;
						viewer->invalidateEntry (candidate);
						break;
					}
			}
			singleSelection = node;
			// Setting the pointer sends nothing by itself, so the node reports the change on
			// behalf of the informer; the controller listens to it and passes the change on.
			node->notifyChanged (kChanged);
			if (viewer)
				viewer->invalidateEntry (entry);
			// The previous choice may now be filtered out.
			if (viewer && previousEntry && !accepts (previousEntry))
				viewer->invalidate ();
		}
		return 0;
	}
	for (GTreeEntry* row : rowSelection)
	{
		AENodeBase* node = busTreeNode (row);
		if (!node)
			continue;
		if (FCast<AEChannelNode> (node))
		{
			// Channels are flipped one by one, not brought to a common state: rows that are on and
			// off become off and on.
			node->setSelected (!node->isSelected (), true);
			// The group's box is derived from its children, so its row has to be redrawn too.
			if (viewer)
				viewer->invalidateEntry (row->getParentEntry ());
			busTreeRedrawRow (*this, viewer, row);
			continue;
		}
		// A kind: all its listed channels on, unless all of them are on.
		bool anyOn = false;
		bool anyOff = false;
		markedChildren (row, anyOn, anyOff);
		// With marks on, off, on, both flags are set and the target is true, so the group fills
		// up. With on, on, on, anyOff is false and the target is false, so it clears. With nothing
		// marked the target is true.
		const bool target = !anyOn || anyOff;
		// The listed rows are gathered before the first one is switched, since switching a row can
		// change what accepts says about it. Channels hidden by the filter keep their marks.
		std::vector<GTreeEntry*> listed;
		for (GTreeEntry* child = row->getFirstChild (); child; child = child->getNextSibling ())
			if (busTreeNode (child) && accepts (child))
				listed.push_back (child);
		for (GTreeEntry* child : listed)
		{
			busTreeNode (child)->setSelected (target, false);
			busTreeRedrawRow (*this, viewer, child);
		}
		// One change for the whole kind.
		node->notifyChanged (kChanged);
		busTreeRedrawRow (*this, viewer, row);
	}
	return 0;
}

// Entry point for the viewer's clicks and keys: gathers the selected rows and hands them to the
// overload above. Without a viewer the list is empty, so nothing is switched in multiple mode.
int32 AEBusTreeInformer::onEntryClick (GTreeEntry* entry, int32 column, GTreeViewerBase* viewer, int32 clickFlags)
{
	std::vector<GTreeEntry*> rows;
	if (viewer)
		if (CmContainer* selected = viewer->getSelectedEntries ())
			for (int32 i = 0; i < selected->size (); i++)
				if (auto* row = FCast<GTreeEntry> (selected->at (i)))
					rows.push_back (row);
	UWindow* window = viewer ? viewer->getWindow () : nullptr;
	// The window's updates are collected around the whole action, as one click can redraw many
	// rows. The two calls must stay paired.
	if (window)
		window->collectUpdates (true);
	const int32 result = onEntryClick (entry, column, rows, clickFlags, viewer);
	if (window)
		window->collectUpdates (false);
	return result;
}

bool AEBusTreeInformer::editCell (GTreeEntry* entry, const URect&, int32 column, CmObject* viewer, int32 mode)
{
	// Modes 0 and 1 are the viewer's clicks (1 a double click); the others
	// move an editor, which these cells do not have.
	if (mode == 0 || mode == 1)
		onEntryClick (entry, column, FCast<GTreeViewerBase> (viewer), mode);
	// False in every mode, as no editor is opened for a cell.
	return false;
}

bool AEBusTreeInformer::onEntryKey (GTreeEntry* entry, int32 key, const std::vector<GTreeEntry*>& rowSelection)
{
	if (key != kSpaceKey)
		return false;
	// The space bar acts like a click in column 1, so it follows the same rules as the mouse.
	// Other keys are reported as not handled.
	onEntryClick (entry, 1, rowSelection, 0);
	return true;
}

bool AEBusTreeInformer::onEntryKey (GTreeEntry* focus, CmObject* viewer, const UKeyCode& key)
{
	if (key.virtualKey != kSpaceKey)
		return false;
	onEntryClick (focus, 1, FCast<GTreeViewerBase> (viewer), 0);
	return true;
}

void AEBusTreeInformer::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	// The controller registers the informer as the target of the filter value, so typing in the
	// filter field arrives here and not at the controller.
	if (message == kChanged && value && value->getTag () == PAudioExportBusController::kFilterTag)
	{
		setFilterText (busTreeValueText (value));
	}
}

// Called before the node's entry is removed. The node is still in the tree at that moment, so the
// search for a new choice has to leave it out by name.
void AEBusTreeInformer::forgetNode (AEChannelNode* node)
{
	if (node && node == singleSelection)
		singleSelection = firstChannelNode (node);
}

//------------------------------------------------------------------------
PAudioExportBusController::PAudioExportBusController (const char8* settingsKey)
: tree (new GTree (nullptr, nullptr, GTree::kTakeObjects)), key (settingsKey ? settingsKey : "")
{
	// The order matters: buildTree reads the mixer, the informer needs the finished tree, and
	// restoreSelection uses the informer.
	liveMixer ();
	buildTree ();
	informer = new AEBusTreeInformer (tree);
	addStringValue (informer, kFilterTag, "filter");
	addBoolValue (this, kSyncTag, "syncSelectionWithMixer");
	restoreSelection ();
	if (MProject* project = MProject::instance ())
	{
		project->addNotification (this);
		listening = true;
		// Roots that are already open send no onRootAdded to this new listener, so their storage
		// notifications are requested here.
		for (int32 i = 0; i < project->countRoots (); i++)
			watchStorage (static_cast<IProject2*> (project->getRootAt (i)), true);
	}
}

PAudioExportBusController::~PAudioExportBusController ()
{
	if (MProject* project = MProject::instance (); project && listening)
	{
		project->removeNotification (this);
		for (int32 i = 0; i < project->countRoots (); i++)
			watchStorage (static_cast<IProject2*> (project->getRootAt (i)), false);
	}
	// Must run while the nodes and the informer still exist, since the paths to save are read from
	// them.
	storeSelection ();
	GTreeIterator it (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = it.next ())
		if (AENodeBase* node = busTreeNode (entry))
			node->removeDependent (this);
	// The values name the informer as their target: they go first.
	removeAll ();
	informer->release ();
	tree->release ();
	// The pointer is compared with the current instance before it is used, because the device it
	// names may have been replaced or be gone.
	if (mixer && mixer == KPXMixerDevice::getInstance ())
		mixer->removeDependent (this);
}

// Fetches the current mixer device and registers with it when it differs from the one remembered.
// Callers go through this, as the device can change during the controller's life. May return null.
KPXMixerDevice* PAudioExportBusController::liveMixer ()
{
	KPXMixerDevice* current = KPXMixerDevice::getInstance ();
	if (current != mixer)
	{
		mixer = current;
		if (mixer)
			mixer->addDependent (this);
	}
	return mixer;
}

tresult PAudioExportBusController::queryInterface (const TUID iid, void** obj)
{
	// The project listener interface is offered first; everything else is left to the base class.
	if (queryProjectListenerFace (this, iid, obj))
		return kResultOk;
	return UValueContainer::queryInterface (iid, obj);
}

void PAudioExportBusController::watchStorage (IProject2* project, bool on)
{
	if (!project)
		return;
	if (on)
		project->addStorageNotification (this);
	else
		project->removeStorageNotification (this);
}

void PAudioExportBusController::buildTree ()
{
	KPXChannel* first = nullptr;
	for (int32 k = 0; k < kKindCount; k++)
	{
		const int32 kind = kKinds[k];
		const int32 count = mixer ? mixer->getChannelCountOfKind (kind) : 0;
		// Groups are created even for kinds without channels; accepts keeps them out of the view.
		// syncWithMixer can therefore find a parent when the first channel of a kind appears
		// later.
		auto* typeNode = new AEChannelTypeNode (getTranslatedLiteral (kKindTitles[k]), kind);
		GTreeEntry* typeEntry = tree->addEntry (tree->getRoot (), typeNode, typeNode->getName ().text16 ());
		typeNode->addDependent (this);
		for (int32 i = 0; i < count; i++)
			if (KPXChannel* channel = mixer->getChannelOfKind (kind, i))
			{
				auto* node = new AEChannelNode (channel);
				tree->addEntry (typeEntry, node, node->getName ().text16 ());
				node->addDependent (this);
				if (!first)
					first = channel;
			}
	}
	for (GTreeEntry* entry = tree->getRoot ()->getFirstChild (); entry; entry = entry->getNextSibling ())
		tree->expandEntry (entry, true);
	if (informer)
		informer->selectSingle (first);
}

bool PAudioExportBusController::mixerHolds (KPXChannel* channel) const
{
	if (!mixer || !channel)
		return false;
	// Only the list of the channel's own kind is searched. Without a mixer the answer is false for
	// every channel.
	const int32 kind = channel->getKind ();
	for (int32 i = 0; i < mixer->getChannelCountOfKind (kind); i++)
		if (mixer->getChannelOfKind (kind, i) == channel)
			return true;
	return false;
}

// Brings the tree in line with the mixer by adding nodes for new channels and removing those no
// longer listed. Nodes that stay are left alone, so their marks survive. With no mixer the adding
// loop is skipped and all channel nodes are removed.
void PAudioExportBusController::syncWithMixer ()
{
	liveMixer ();
	bool changed = false;
	for (int32 k = 0; mixer && k < kKindCount; k++)
	{
		const int32 kind = kKinds[k];
		for (int32 i = 0; i < mixer->getChannelCountOfKind (kind); i++)
		{
			KPXChannel* channel = mixer->getChannelOfKind (kind, i);
			if (!channel)
				continue;
			bool present = false;
			GTreeIterator it (*tree, GTreeIterator::kAllObjects);
			while (GTreeEntry* entry = it.next ())
				if (AEChannelNode* node = busTreeChannelNode (entry); node && node->getChannel () == channel)
				{
					present = true;
					break;
				}
			if (present)
				continue;
			// The root is the fallback parent if no group of this kind is found.
			GTreeEntry* parent = tree->getRoot ();
			GTreeIterator types (*tree, GTreeIterator::kAllObjects);
			while (GTreeEntry* entry = types.next ())
				if (auto* typeNode = FCast<AEChannelTypeNode> (entry->getObject ()); typeNode && typeNode->getKind () == kind)
				{
					parent = entry;
					break;
				}
			auto* node = new AEChannelNode (channel);
			tree->addEntry (parent, node, node->getName ().text16 ());
			node->addDependent (this);
			tree->expandEntry (parent, true);
			changed = true;
		}
	}
	// Nodes of channels the mixer no longer lists go; the single choice
	// never stays on a removed node.
	GTreeViewerBase* viewer = informer->firstViewer ();
	std::vector<GTreeEntry*> gone;
	GTreeIterator it (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = it.next ())
		if (AEChannelNode* node = busTreeChannelNode (entry); node && !mixerHolds (node->getChannel ()))
		{
			// The viewer must not keep its focus on an entry that is about to be removed.
			if (viewer && viewer->getFocus () == entry)
				viewer->focusEntry (nullptr, false, false, false);
			informer->forgetNode (node);
			// The controller leaves the node's dependents while the node still exists; removing
			// the entry may destroy it.
			node->removeDependent (this);
			gone.push_back (entry);
		}
	// Entries are removed after the walk has ended, so the iterator never stands on a removed
	// entry.
	for (GTreeEntry* entry : gone)
		tree->removeEntry (entry);
	if ((changed || !gone.empty ()) && viewer)
	{
		viewer->updateContentSize (true, true);
		viewer->invalidate ();
	}
}

// Appends the channels to export according to the mode: at most one in single mode, the marked
// ones in tree order otherwise. The list is not cleared first.
void PAudioExportBusController::collectSelectedChannels (std::vector<KPXChannel*>& channels) const
{
	if (!informer->isMultiSelect ())
	{
		if (AEChannelNode* single = informer->getSingleSelection (); single && single->getChannel ())
			channels.push_back (single->getChannel ());
		return;
	}
	collectMarkedChannels (channels);
}

// Returns the marks whatever the mode is, including marks hidden from view while single mode is
// on.
void PAudioExportBusController::collectMarkedChannels (std::vector<KPXChannel*>& channels) const
{
	GTreeIterator it (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = it.next ())
		if (auto* node = FCast<AEChannelNode> (entry->getObject ()); node && node->isSelected () && node->getChannel ())
			channels.push_back (node->getChannel ());
}

// A channel created a moment ago may not have a node yet. Synchronising first keeps the selection
// that follows from missing it; a known channel costs just the search.
void PAudioExportBusController::syncFor (KPXChannel* channel)
{
	if (channel && !informer->findNode (channel))
		syncWithMixer ();
}

void PAudioExportBusController::selectChannel (KPXChannel* channel)
{
	syncFor (channel);
	informer->setChannelSelected (channel, true);
}

void PAudioExportBusController::deselectChannel (KPXChannel* channel)
{
	if (informer->isMultiSelect ())
	{
		informer->setChannelSelected (channel, false);
		return;
	}
	// In single mode only the current choice can be deselected, and the choice then falls to the
	// first channel in the tree. Other channels are ignored without a change message.
	if (AEChannelNode* single = informer->getSingleSelection (); single && single->getChannel () == channel)
	{
		informer->selectSingle (nullptr);
		notifyChanged (kChanged);
	}
}

void PAudioExportBusController::setSingleChannel (KPXChannel* channel)
{
	syncFor (channel);
	informer->selectSingle (channel);
	notifyChanged (kChanged);
}

void PAudioExportBusController::setMultiSelect (int32 mode)
{
	// Only the value 1 means multiple selection; any other number gives single mode.
	informer->setMultiSelect (mode == 1);
	notifyChanged (kChanged);
}

void PAudioExportBusController::selectMixerSelection ()
{
	// Old marks are cleared first, so the mixer's selection replaces them. If there is no mixer,
	// the result is an empty set of marks.
	informer->deselectAll ();
	if (!liveMixer ())
		return;
	// The number of selected channels is not asked for; the loop ends at the first index that
	// yields no channel.
	for (int32 i = 0;; i++)
	{
		auto* channel = FCast<KPXChannel> (mixer->getSelectedChannel (i));
		if (!channel)
			break;
		informer->setChannelSelected (channel, true);
	}
	informer->redrawViewer ();
}

//------------------------------------------------------------------------
void PAudioExportBusController::storeSelection (FAttributes& attributes)
{
	if (key.isEmpty ())
		return;
	// Two attribute names are built from the key: a key "Export" would give "ExportChannel" for
	// the single path and "ExportMultiChannels" for the list. restoreSelection must build the same
	// names.
	String name (key);
	name.append ("Channel");
	if (AEChannelNode* single = informer->getSingleSelection (); single && single->getChannel ())
		if (String path; single->getChannel ()->getPath (path))
			attributes.setString (name.text8 (), path);
	name.assign (key);
	name.append ("MultiChannels");
	auto* paths = new CmArray;
	// The array owns its strings, so releasing the array frees them as well.
	paths->ownership = CmContainer::kOwns;
	GTreeIterator it (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = it.next ())
		if (auto* node = FCast<AEChannelNode> (entry->getObject ()); node && node->isSelected () && node->getChannel ())
			if (String path; node->getChannel ()->getPath (path))
				paths->add (new CmString (path));
	// With marks present the array is handed over to the attribute set; otherwise it is released
	// here. The attribute is removed in that case so that an earlier list does not come back on
	// the next restore.
	if (paths->size () > 0)
		attributes.setObject (name.text8 (), paths, true);
	else
	{
		paths->release ();
		attributes.removeAttribute (name.text8 ());
	}
}

void PAudioExportBusController::restoreSelection (FAttributes& attributes)
{
	if (key.isEmpty ())
		return;
	// Nodes must exist before paths are matched, as a channel without a node cannot be marked.
	syncWithMixer ();
	String name (key);
	name.append ("Channel");
	String single;
	if (!attributes.getString (name.text8 (), single))
		single.assign ("");
	name.assign (key);
	name.append ("MultiChannels");
	auto held = IPtr<CmObject>::adopt (attributes.getObject (name.text8 ()));
	// An attribute of another class is treated like a missing list.
	auto* list = held && held->isA (CmArray::kFClassName) ? static_cast<CmArray*> (held.get ()) : nullptr;
	// Channels are found again by comparing paths, so saved entries whose channel no longer exists
	// simply match nothing.
	for (int32 i = 0; mixer && i < mixer->countAllChannels (); i++)
	{
		KPXChannel* channel = mixer->getChannel (i);
		String path;
		if (!channel || !channel->getPath (path))
			continue;
		if (!single.isEmpty () && path == single)
			informer->selectSingle (channel);
		for (int32 j = 0; list && j < list->size (); j++)
			if (auto* text = FCast<CmString> (list->at (j)); text && path == String (text->text16 ()))
				informer->setChannelSelected (channel, true);
	}
	// With no saved single path, the first output channel becomes the choice.
	if (single.isEmpty () && mixer)
		if (KPXChannel* output = mixer->getChannelOfKind (KPXChannel::kOutputChannel, 0))
			informer->selectSingle (output);
}

void PAudioExportBusController::storeSelection ()
{
	if (key.isEmpty ())
		return;
	IPtr<IProjectObject2> root = exportProjectFace (exportActiveProject ());
	if (!root)
		return;
	// Through a plain attribute set, then onto the root's own attributes.
	FAttributes stored;
	storeSelection (stored);
	String name (key);
	name.append ("Channel");
	if (String single; stored.getString (name.text8 (), single))
		root->setAttribute (name.text8 (), FVariant (single.text16 ()), true);
	name.assign (key);
	name.append ("MultiChannels");
	// A missing list also clears the attribute on the root, so unmarking everything is saved as
	// well.
	if (auto list = IPtr<CmObject>::adopt (stored.getObject (name.text8 ())))
		root->setAttribute (name.text8 (), FVariant (static_cast<FObject*> (list.get ()), false), true);
	else
		root->removeAttribute (name.text8 ());
}

void PAudioExportBusController::restoreSelection ()
{
	if (key.isEmpty ())
		return;
	IPtr<IProjectObject2> root = exportProjectFace (exportActiveProject ());
	FAttributes stored;
	if (root)
	{
		String name (key);
		name.append ("Channel");
		FVariant value;
		// The attribute is used only if the call returns 0 and the value has the expected kind;
		// otherwise it counts as not saved.
		if (root->getAttribute (name.text8 (), value) == 0 && value.kind () == FVariant::kString16 && value.string16)
			stored.setString (name.text8 (), String (value.string16));
		name.assign (key);
		name.append ("MultiChannels");
		FVariant list;
		if (root->getAttribute (name.text8 (), list) == 0 && list.kind () == FVariant::kObject)
			if (CmObject* object = FCastUnknown<CmObject> (list.object))
			{
				// The attribute set receives a reference of its own, since the object still
				// belongs to the project's attribute.
				object->addRef ();
				stored.setObject (name.text8 (), object, true);
			}
	}
	// Runs even without a project. The set is then empty, and the default output channel is
	// chosen.
	restoreSelection (stored);
}

// Knows one condition, "allowFilter". It holds when the named feature is disabled, and also when
// there is no application to ask; other names give false.
bool PAudioExportBusController::checkCondition (const char8* name) const
{
	if (!name || std::string_view (name) != "allowFilter")
		return false;
	UApplication* application = UApplication::getCurrent ();
	return !application || application->isFeatureDisabled ("MULTI_CHANNEL_AUDIO_EXPORT");
}

// Sorts messages by sender: the mixer, the sync value, then the tree's nodes. The first two return
// early, so their messages are never taken for a change of the selection.
void PAudioExportBusController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == static_cast<CmObject*> (mixer))
	{
		if (message >= 101 && message <= 108)
			syncWithMixer ();
		return;
	}
	if (auto* value = FCast<UValue> (sender); value && findValueByTag (kSyncTag) == value)
	{
		// Switching the option on copies the mixer's selection once; switching it off leaves the
		// marks as they are.
		if (message == kChanged && value->getIntValue () != 0)
			selectMixerSelection ();
		return;
	}
	if (FCast<AENodeBase> (sender) && message == AEChannelNode::kRenamed)
	{
		informer->redrawViewer ();
		return;
	}
	if (FCast<AENodeBase> (sender) && message == kChanged)
	{
		// Heard by the export controller; deferred while a restore runs.
		if (restoring)
			postChange (kChanged);
		else
			notifyChanged (kChanged);
	}
}

CmObject* PAudioExportBusController::createView (const char8* name, const URect& rect)
{
	if (!name || std::string_view (name) != "BusSelectorView")
		return nullptr;
	// No root row and no icons; the scroll view scrolls both ways with its
	// bars as needed.
	auto* view = new GTreeView (rect, informer, 0x22, 0x18013, 16);
	// Looks redundant but applies the stored mode to the view just created, which has not received
	// its flags yet.
	informer->setMultiSelect (informer->isMultiSelect ());
	return static_cast<UView*> (view);
}

// Reads the name and rectangle from the skin element and passes them to the overload above. An
// element that cannot be read gives null.
CmObject* PAudioExportBusController::createView (CmObject* element, CmObject*)
{
	std::string name;
	URect rect;
	if (!exportSkinElement (element, name, rect))
		return nullptr;
	return createView (name.c_str (), rect);
}

void PAudioExportBusController::onViewCreated (CmObject* view, const char8* name)
{
	if (!name || std::string_view (name) != "ExportAudioBusSelector")
		return;
	if (auto* shown = FCast<UBaseView> (static_cast<FObject*> (view)))
		if (UScheme* scheme = UIWizard::findScheme ("mediabrowser"))
			shown->setScheme (scheme);
}

CmObject* PAudioExportBusController::viewCreated (CmObject* view, CmObject* element)
{
	std::string name;
	URect rect;
	if (view && exportSkinElement (element, name, rect))
		onViewCreated (view, name.c_str ());
	// The view is returned unchanged in every case, whether or not a scheme was set.
	return view;
}

void PAudioExportBusController::onRootActivated (IProject2*)
{
	syncWithMixer ();
	// While the flag is set, changes from the nodes are posted instead of sent at once, so
	// listeners do not react to a selection that is only half restored. It must be cleared again
	// right after the restore.
	restoring = true;
	restoreSelection ();
	restoring = false;
	informer->redrawViewer ();
}

void PAudioExportBusController::onRootDeactivating (IProject2*)
{
	// Saved before the switch, while the tree still shows the choice made for this project.
	storeSelection ();
}

void PAudioExportBusController::onRootAdded (IProject2* root)
{
	watchStorage (root, true);
}

void PAudioExportBusController::onRootRemoved (IProject2* root)
{
	watchStorage (root, false);
}

void PAudioExportBusController::onRootStored (IProject2* root)
{
	MProject* projects = MProject::instance ();
	// storeSelection writes to the active project, so a save of any other root is ignored here.
	if (projects && root && static_cast<IProject2*> (projects->getRoot ()) == root)
		storeSelection ();
}
