/*
 * Lets a user pick a device's preset, from a pop-up menu when the bank is small and flat, else
 * from a window with a filterable tree. A click on the control leads to one or the other; a menu
 * tag is turned back into the preset's global index and set on the bound value. In the tree, a
 * selection waits for a timer before its preset is recalled, while a cell click recalls at once.
 * The control owns the window, the informer and the values; the informer only borrows the window
 * pointer. One filter text serves all informers.
 */
#include "editors/presets/ppresetchoice.h"

#include "components/applicationservices.h"
#include "devices/ports/pdevicenode.h"
#include "devices/presets/ppresetbank.h"
#include "devices/presets/ppresetchoicevalue.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "components/hostbehaviour.h"
#include "objects/cmarray.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/menus/umenu.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/views/ubaseview.h"
#include "objects/cmstring.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

DEFINE_FCLASS (PBrowsePreset, &CmObject::metaClass, 0);
DEFINE_FCLASS (PPresetChoiceInformer, &PPresetInformerBase::metaClass, 0);
// Two FUnknown faces: the record makes the object through its view face.
MetaClass PPresetChoice::metaClass (
    "PPresetChoice", [] () -> FUnknown* { return static_cast<FObject*> (new PPresetChoice); }, nullptr,
    &UValueBox::metaClass, 0);

namespace {
// Null until a start-up hook sets it; choosing the editor entry then does nothing.
PPresetChoice::BankEditorOpener bankEditorOpener = nullptr;

String& filterText ()
{
	// Built at first use and kept while the program runs, so the filter outlives the browser
	// window it was typed in.
	static String text;
	return text;
}

constexpr uint32 kPopupStyle = 0x400;
constexpr int32 kTreeFlags = 2;
constexpr uint64 kTreeStyle = 2050;
constexpr int32 kTreeOptions = 16;
constexpr int32 kBrowserGap = 18;

/** The current preset of a target: its choice value, else its bank's. */
int32 currentPresetOf (PDeviceNode* target, PPresetBank* bank)
{
	if (PPresetChoiceValue* choice = target ? target->getPresetChoiceValue () : nullptr)
		return choice->getValue ();
	// Without a bank or a target the answer is -1, the same number presetOfTag gives for no
	// preset.
	return bank && target ? bank->getCurrentIndex (target) : -1;
}

} // namespace

//------------------------------------------------------------------------
// PBrowsePreset
//------------------------------------------------------------------------
bool PBrowsePreset::isEqual (const CmObject* other) const
{
	auto* preset = FCast<PBrowsePreset> (const_cast<CmObject*> (other));
	// The name is left out on purpose of lookup: a fresh object with an empty name still finds the
	// tree entry of the same bank and index. The bank is compared by address.
	return preset && preset->bank == bank && preset->index == index;
}

//------------------------------------------------------------------------
// PPresetChoiceInformer
//------------------------------------------------------------------------
PPresetChoiceInformer::PPresetChoiceInformer (PDeviceNode* target)
: PPresetInformerBase (target ? target->getPresetBank (false) : nullptr, kBrowserFlags), target (target)
{
}

// The timer and the popup are not taken from the other informer, so two informers never stop and
// release the same timer.
PPresetChoiceInformer::PPresetChoiceInformer (const PPresetChoiceInformer& other)
: PPresetInformerBase (other), ITimerCallback (), target (other.target)
{
}

PPresetChoiceInformer::~PPresetChoiceInformer ()
{
	// Both the timer and a posted "WantFocus" would call back into this object, so both must be
	// gone before it is. The cast is the one used when posting, so the messenger sees the same
	// address.
	stopTimer ();
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
}

void PPresetChoiceInformer::stopTimer ()
{
	// The member is cleared before the timer is stopped, so a nested call finds null and cannot
	// release it twice.
	if (Timer* running = std::exchange (timer, nullptr))
	{
		running->stop ();
		running->release ();
	}
}

void PPresetChoiceInformer::selectActive (bool wantFocus)
{
	GTree* shown = getTree ();
	GTreeEntry* root = shown ? shown->getRoot () : nullptr;
	if (!root || !hostBehaviour ())
		return;
	// The tree is opened in full for any filter; only an empty filter is followed by the second
	// call, so filtered matches stay open.
	shown->expandAll (true);
	if (filterText ().isEmpty ())
		shown->expandAll (false);
	std::vector<GTreeEntry*> active;
	const ActivePresetFilter filter (*this);
	shown->collectEntries ([&] (GTreeEntry* entry) { return filter.accept (entry); }, active);
	// With no active preset in the tree, for example when the filter hides it, the first child
	// stands in. An empty tree gives null and the loop below does not run.
	GTreeEntry* entry = active.empty () ? root->getFirstChild () : active.front ();
	for (int32 i = 0; entry && i < countViews (); i++)
	{
		if (auto* viewer = dynamic_cast<GTreeViewer*> (getView (i)))
			viewer->setCurrentEntry (entry, false);
		if (auto* viewer = dynamic_cast<GTreeViewerBase*> (getView (i)))
			viewer->focusEntry (entry, false, true, false);
	}
	// Focus is asked for by message and taken later in handleMessage. setFilter passes false here,
	// so typing a filter does not move the focus to the tree.
	if (wantFocus)
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), new FMessage ("WantFocus"));
}

int32 PPresetChoiceInformer::handleMessage (FMessage* message)
{
	if (message && message->hasId ("WantFocus"))
	{
		for (int32 i = 0; i < countViews (); i++)
			if (auto* view = dynamic_cast<UView*> (getView (i)))
				view->takeFocus ();
		return 1;
	}
	return PPresetInformerBase::handleMessage (message);
}

void PPresetChoiceInformer::selectionChanged (CmObject* viewer, int32 message)
{
	// Every change starts the wait anew. Three changes, each sooner than kSelectionDelayMs after
	// the last, lead to one look in onTimer, so moving quickly through the list does not load each
	// preset passed.
	stopTimer ();
	timer = createTimer (this, kSelectionDelayMs);
	selectionPending = true;
}

void PPresetChoiceInformer::onTimer (Timer* fired)
{
	// A timer that was replaced in the meantime may still fire; only the latest one counts.
	if (fired != timer)
		return;
	// One look per selection: the timer goes first, so a modal that loading
	// the preset runs (an alert) never sees it fire again.
	const bool pending = std::exchange (selectionPending, false);
	stopTimer ();
	GTreeEntry* selected = nullptr;
	// The first view with a selection decides, and only its first selected entry is used.
	for (int32 i = 0; !selected && i < countViews (); i++)
		if (auto* face = dynamic_cast<ITreeViewerFace*> (getView (i)))
			if (CmContainer* entries = face->getSelectedEntries (); entries && entries->size () > 0)
				selected = dynamic_cast<GTreeEntry*> (entries->at (0));
	if (pending && selected)
	{
		bool changed = false;
		// A preset that is already current is not loaded again, which would throw away changes
		// made to the device since. Selecting a bank only opens it.
		if (FCast<PBrowsePreset> (selected->getObject ()))
			changed = !isCurrentPresetEntry (selected) && selectPresetOfEntry (selected);
		else if (GTree* shown = getTree (); shown && FCast<PPresetBank> (selected->getObject ()))
			changed = shown->expandEntry (selected, true);
		if (changed)
			refreshEntry (selected, true, false);
	}
}

PPresetBank* PPresetChoiceInformer::getTopBank () const
{
	return target ? target->getPresetBank (false) : nullptr;
}

const String& PPresetChoiceInformer::getFilterText ()
{
	return filterText ();
}

void PPresetChoiceInformer::resetFilterText ()
{
	filterText ().assign (u"");
}

bool PPresetChoiceInformer::matchesFilter (const String& name)
{
	// An empty filter matches every name, so callers need no case of their own for it.
	return filterText ().isEmpty () || name.contains (filterText (), 1);
}

bool PPresetChoiceInformer::setFilter (const char16* text)
{
	String next (text ? text : u"");
	// Null counts as empty text. The same text again returns false and leaves the tree and its
	// selection alone.
	if (next.compare (filterText ()) == 0)
		return false;
	// Stored before the refresh, because collecting the children reads this shared text.
	filterText ().assign (next);
	if (GTree* shown = getTree (); shown && shown->getRoot ())
		refreshEntry (shown->getRoot (), true, true);
	selectActive (false);
	return true;
}

bool PPresetChoiceInformer::bankMatchesAsWhole (PPresetBank* bank) const
{
	if (filterText ().isEmpty ())
		return true;
	// The climb ends below the top bank, whose own name is not tested: a match there would let
	// every preset through. Example: with the filter "Pads", a bank "Soft" inside "Pads" matches
	// as a whole through its parent, and all its named presets are listed.
	PPresetBank* top = getTopBank ();
	for (FNode* up = bank; up && up != top; up = up->getParent ())
		if (matchesFilter (String (up->getName ())))
			return true;
	return false;
}

PBrowsePreset* PPresetChoiceInformer::getFilteredPreset (PPresetBank* bank, int32 n)
{
	if (!bank)
		return nullptr;
	// Asked once for the bank, since the answer is the same for all its presets.
	const bool whole = bankMatchesAsWhole (bank);
	for (int32 i = 0; i < bank->countPresets (); i++)
	{
		String name;
		if (!bank->getPresetName (i, name) || name.isEmpty ())
			continue;
		// The count n falls only on a match, because && skips the decrement otherwise. If presets
		// 0 and 2 match and n is 1, preset 0 lowers n to 0 and preset 2 is returned, with its own
		// bank index 2. The caller owns the new object.
		if ((whole || matchesFilter (name)) && n-- == 0)
			return new PBrowsePreset (bank, name, i);
	}
	return nullptr;
}

int32 PPresetChoiceInformer::countFilteredPresets (PPresetBank* bank)
{
	int32 count = 0;
	// Each step makes an object and searches from the bank's start again; adopting it frees it at
	// the end of the step. The cost therefore grows faster than the number of presets.
	while (IPtr<PBrowsePreset> preset = IPtr<PBrowsePreset>::adopt (getFilteredPreset (bank, count)))
		count++;
	return count;
}

void PPresetChoiceInformer::collectMatchingBanks (CmContainer& list, PPresetBank* bank)
{
	if (!bank)
		return;
	// A bank that matches by its name or by a preset is listed and not searched further. One that
	// does not is passed over and its sub-banks are tried, so a match deep down appears directly
	// under the top bank.
	if (bank != getTopBank () && (matchesFilter (String (bank->getName ())) || countFilteredPresets (bank) > 0))
	{
		// The list takes over one reference, while the bank still belongs to its parent.
		bank->addRef ();
		list.add (bank);
		return;
	}
	for (int32 i = 0; i < bank->countSubBanks (); i++)
		collectMatchingBanks (list, bank->getSubBank (i));
}

bool PPresetChoiceInformer::isActivePreset (CmObject* object)
{
	auto* preset = FCast<PBrowsePreset> (object);
	if (!preset || !preset->bank)
		return false;
	PPresetBank* top = getTopBank ();
	// The current preset is counted across all banks, so the local index must be converted first.
	// With two presets in the top bank and "Slow" first in its sub-bank "Pads", local 0 becomes 2.
	return top && preset->bank->getGlobalIndex (preset->index) == currentPresetOf (target, top);
}

const char16* PPresetChoiceInformer::getObjectName (CmObject* object)
{
	if (auto* preset = FCast<PBrowsePreset> (object))
		return preset->name.text16 ();
	return nullptr;
}

bool PPresetChoiceInformer::isFolder (CmObject* object, GTreeEntry* parent)
{
	return FCast<PPresetBank> (object) != nullptr || FCast<PDeviceNode> (object) != nullptr;
}

int32 PPresetChoiceInformer::hasChildObjects (CmObject* object, bool foldersOnly)
{
	// With a filter set, every bank answers 1 without a search, so this only says that children
	// are possible.
	if (auto* bank = FCast<PPresetBank> (object))
		return !filterText ().isEmpty () || bank->countSubBanks () > 0 || bank->countPresets () > 0 ? 1 : 0;
	return -1;
}

bool PPresetChoiceInformer::collectChildren (CmObject* object, CmContainer& list, int32& hints)
{
	auto* bank = FCast<PPresetBank> (object);
	if (!bank) // a device node lists its bank as the base does
		return PPresetInformerBase::collectChildren (object, list, hints);
	hints |= kInOrder;
	// Only the top bank gathers matches from all depths. Banks below it list their sub-banks as
	// they are.
	if (!filterText ().isEmpty () && bank == getTopBank ())
		collectMatchingBanks (list, bank);
	else
		collectSubBanks (list, bank);
	for (int32 n = 0; PBrowsePreset* preset = getFilteredPreset (bank, n); n++)
		list.add (preset); // the entry takes over the new object
	return true;
}

bool PPresetChoiceInformer::editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer,
                                      int32 mode)
{
	if (!entry)
		return false;
	if (auto* preset = FCast<PBrowsePreset> (entry->getObject ()))
	{
		// Clicking the active preset just closes the browser; it is not recalled a second time.
		if (isActivePreset (preset))
		{
			closePopup ();
			return true;
		}
		if (!preset->bank || !preset->bank->recall (preset->index, target))
			return false;
		// Bit 0 of the mode decides whether the browser closes after the recall; without it the
		// window stays open for another choice.
		if (mode & 1)
			closePopup ();
		return true;
	}
	GTree* shown = getTree ();
	// A click on a bank toggles it between open and closed.
	return shown && FCast<PPresetBank> (entry->getObject ()) && shown->expandEntry (entry, !entry->testFlag (GTreeEntry::kExpanded));
}

void PPresetChoiceInformer::updateFrom (CmObject* sender, int32 message)
{
	// openBrowser makes this informer the target of the filter value, so typed text arrives here.
	if (auto* text = FCast<UStringValue> (sender); text && message == kChanged)
	{
		setFilter (text->getText ().text16 ());
		return;
	}
	PPresetInformerBase::updateFrom (sender, message);
}

void PPresetChoiceInformer::closePopup ()
{
	// The close is posted, since this can run inside a click handled by that very window. The
	// pointer is cleared first, so a second call does nothing; the reference is still the
	// control's to release.
	if (UPopupWindow* window = std::exchange (popup, nullptr))
		UWindow::postClose (window);
}

bool ActivePresetFilter::accept (GTreeEntry* entry) const
{
	return entry && informer.isActivePreset (entry->getObject ());
}

//------------------------------------------------------------------------
// PPresetChoice
//------------------------------------------------------------------------
PPresetChoice::PPresetChoice (const URect& frame, uint32 style, PDeviceNode* node)
: UValueBox (frame, style, nullptr, nullptr), node (node)
{
	bindValue ();
}

// Only the node is copied. The window, informer, filter value and editor button are released by
// each control's destructor, so they must not be shared.
PPresetChoice::PPresetChoice (const PPresetChoice& other) : UValueBox (other), IController (), node (other.node)
{
}

PPresetChoice::~PPresetChoice ()
{
	// The window goes before the informer, because the tree view in it works on that informer.
	releaseBrowser ();
	releaseInformer ();
	if (filterValue)
		filterValue->release ();
	if (editorButton)
	{
		// Someone else may still hold the value, so it must stop pointing at this control first.
		editorButton->setTarget (nullptr, 0, false);
		editorButton->release ();
	}
}

tresult PPresetChoice::queryInterface (const TUID _iid, void** obj)
{
	if (IController::iid.equals (_iid))
	{
		// The reference added here is the caller's to release.
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	return UValueBox::queryInterface (_iid, obj);
}

void PPresetChoice::releaseBrowser ()
{
	if (UPopupWindow* window = std::exchange (browser, nullptr))
	{
		window->close ();
		window->release ();
	}
}

void PPresetChoice::releaseInformer ()
{
	if (PPresetChoiceInformer* old = std::exchange (informer, nullptr))
	{
		// Another holder may keep the informer alive; without this it could later post a close to
		// a window already released.
		old->setPopup (nullptr);
		old->release ();
	}
}

PDeviceNode* PPresetChoice::getPresetTarget () const
{
	if (!node)
		return nullptr;
	// A plug-in held by the node is the target if it is a device node itself; otherwise the node
	// stands for itself.
	if (node->hasPlugin ())
		if (auto* plugin = dynamic_cast<PDeviceNode*> (node->getPlugin ()))
			return plugin;
	return node;
}

PPresetBank* PPresetChoice::getPresetBank () const
{
	PDeviceNode* target = getPresetTarget ();
	return target ? target->getPresetBank (false) : nullptr;
}

void PPresetChoice::bindValue ()
{
	PDeviceNode* target = getPresetTarget ();
	if (PPresetChoiceValue* choice = target ? target->getPresetChoiceValue () : nullptr)
	{
		// Returning early keeps the informer. A new choice value means another target, so the
		// informer built for the old one is dropped below.
		if (getValue () == choice)
			return;
		setValue (choice);
		releaseInformer ();
		return;
	}
	// A target without a choice value gets a plain string value, made once and then kept.
	if (!getValue () || !getValue ()->isTypeOf ("UStringValue"))
	{
		auto text = adoptPtr (new UStringValue);
		setValue (text.get ());
	}
}

bool PPresetChoice::needsBrowser (PPresetBank* bank)
{
	// One sub-bank is enough for the browser. A flat bank of exactly kMenuLimit presets still gets
	// the menu.
	return bank && (bank->countSubBanks () > 0 || bank->countPresets () > kMenuLimit);
}

UMenu* PPresetChoice::buildPresetMenu (int32& initialTag)
{
	PPresetBank* bank = getPresetBank ();
	auto* menu = new UMenu;
	initialTag = kNoInitialItem;
	if (!bank)
		return menu;
	const int32 current = currentPresetOf (getPresetTarget (), bank);
	// Tags start at 1. Zero stays free, as presetOfTag takes it for no preset.
	int32 tag = 0;
	// Submenus first, then the bank's own presets; tags run in that order.
	auto fill = [&] (auto& self, PPresetBank* from, UMenu* into) -> void {
		for (int32 i = 0; i < from->countSubBanks (); i++)
			if (PPresetBank* sub = from->getSubBank (i))
			{
				auto* subMenu = new UMenu (String (sub->getName ()).text16 ());
				self (self, sub, subMenu);
				// A submenu without items is released here instead of being handed to the parent
				// menu.
				if (subMenu->countItems () > 0)
					into->appendItem (subMenu);
				else
					subMenu->release ();
			}
		for (int32 i = 0; i < from->countPresets (); i++)
		{
			String name;
			from->getPresetName (i, name);
			// Counted even if the preset has no name, because presetOfTag counts without looking
			// at names. The two walks must keep the same order, or a menu item would load another
			// preset.
			++tag;
			UMenuItem* item = into->appendItem (name.text16 (), tag, nullptr);
			if (item && from->getGlobalIndex (i) == current)
			{
				item->setChecked (true);
				initialTag = tag;
			}
		}
	};
	// A lambda cannot name itself, so it is passed in as its own first argument in order to
	// recurse.
	fill (fill, bank, menu);
	return menu;
}

int32 PPresetChoice::presetOfTag (int32 tag)
{
	PPresetBank* bank = getPresetBank ();
	int32 running = 0;
	int32 found = -1;
	// Repeats the order of buildPresetMenu. With "Warm" and "Bright" in the top bank and "Slow" in
	// a sub-bank, the tags are Slow 1, Warm 2, Bright 3, yet tag 1 gives global index 2, as that
	// numbering puts the top bank's own presets first.
	auto walk = [&] (auto& self, PPresetBank* from) -> void {
		for (int32 i = 0; found < 0 && i < from->countSubBanks (); i++)
			if (PPresetBank* sub = from->getSubBank (i))
				self (self, sub);
		for (int32 i = 0; found < 0 && i < from->countPresets (); i++)
			if (++running == tag)
				found = from->getGlobalIndex (i);
	};
	if (bank && tag > 0)
		walk (walk, bank);
	return found;
}

void PPresetChoice::openChoice (const UPoint& where)
{
	PPresetBank* bank = getPresetBank ();
	if (!node || !bank)
		return;
	// The list opens at the control's lower left corner, wherever the click was.
	UPoint corner (getClientRect ().left, getClientRect ().bottom);
	localToScreen (corner);
	if (needsBrowser (bank))
	{
		openBrowser (corner);
		return;
	}
	// The target may have gained or changed its choice value since the control was built, so the
	// binding is renewed before the menu uses it.
	bindValue ();
	int32 initialTag = kNoInitialItem;
	auto menu = IPtr<UMenu>::adopt (buildPresetMenu (initialTag));
	appendBankEditorEntry (menu.get ());
	int32 chosen = 0;
	UMenuItem* item = nullptr;
	UMenuItem* initial = initialTag != kNoInitialItem ? menu->findItemByTag (initialTag) : nullptr;
	menu->popup (corner, initial ? menu->getFlatIndex (initial) : -1, &chosen, UMenu::kNoMark, &item, this);
	// The item tells whether something was chosen; the tag alone starts at 0. The menu is freed on
	// return.
	if (item)
		applyMenuChoice (chosen);
}

PPresetChoice::BankEditorOpener PPresetChoice::setBankEditorOpener (BankEditorOpener opener)
{
	// Returns the opener that was set before, so a caller can put it back.
	return std::exchange (bankEditorOpener, opener);
}

void PPresetChoice::appendBankEditorEntry (UMenu* menu)
{
	if (!menu)
		return;
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	menu->appendItem (getTranslatedLiteral ("Patch Bank Editor..."), kBankEditorTag, nullptr);
}

void PPresetChoice::applyMenuChoice (int32 tag)
{
	// Tested before the preset lookup, so the editor's entry is never taken for a preset.
	if (tag == kBankEditorTag)
	{
		if (bankEditorOpener)
			bankEditorOpener (getPresetTarget ());
		return;
	}
	const int32 index = presetOfTag (tag);
	// An unknown tag gives -1 and changes nothing.
	if (index >= 0 && getValue ())
		getValue ()->setValueAndNotify (index);
}

URect PPresetChoice::browserFrame (const UPoint& where, int32 screenHeight)
{
	const int32 half = static_cast<int32> (screenHeight * 0.5);
	// Below the point the frame gets at most half the screen and at least three tenths. With a
	// height of 1000, y 300 gives 500 and y 650 gives 350; y 800 leaves only 200, so the frame
	// goes above.
	const int32 room = std::min (screenHeight - where.y, half);
	if (room >= static_cast<int32> (screenHeight * 0.3))
		return URect (where.x, where.y, where.x + kBrowserWidth, where.y + room);
	// The point is the control's lower edge, so the gap lifts the frame clear of it. For height
	// 1000 and y 800, it runs from 282 to 782.
	const int32 top = where.y - half - kBrowserGap;
	return URect (where.x, top, where.x + kBrowserWidth, top + half);
}

PPresetChoiceInformer* PPresetChoice::getInformer ()
{
	if (!informer)
		informer = new PPresetChoiceInformer (getPresetTarget ());
	// Made on first use for the target of that moment and owned by the control; openBrowser drops
	// it to pick up a new target.
	return informer;
}

void PPresetChoice::openBrowser (const UPoint& where)
{
	releaseBrowser ();
	releaseInformer ();
	UDesktop* desktop = UDesktop::instance ();
	const int32 screenHeight = desktop ? desktop->getMainWorkArea ().getHeight () : 0;
	const URect frame = browserFrame (where, screenHeight);
	PPresetChoiceInformer* tree = getInformer ();
	auto* text = FCast<UStringValue> (filterValue);
	if (!text)
	{
		// Must exist before the template is created, as the skin's filter field gets it through
		// findValue. It is kept for later openings.
		text = new UStringValue;
		filterValue = text;
	}
	// A reopened browser shows the filter last typed, matching what the tree lists.
	text->setText (PPresetChoiceInformer::getFilterText ());
	text->setTarget (tree, 0, false);
	browserTree = nullptr;
	const URect inside (0, 0, frame.getWidth (), frame.getHeight ());
	UView* content = UIWizard::current ().createTemplateView ("PopupPresetBrowser", static_cast<IController*> (this));
	// Without a skin template the tree alone fills the window, with no filter field.
	if (!content)
		content = browserTree = new GTreeView (inside, tree, kTreeFlags, kTreeStyle, kTreeOptions);
	content->setFrame (inside, false);
	auto* window = new UPopupWindow (frame, kPopupStyle, nullptr);
	window->addView (content);
	// Set before opening, so that a choice made in the tree can close the window.
	tree->setPopup (window);
	browser = window;
	window->open ();
	// Comes after the view is made, because it walks the informer's views to mark the active
	// preset.
	tree->selectActive (true);
}

CmObject* PPresetChoice::createView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (element);
	// Only the element named "tree" is made here; null for others leaves them to the caller.
	if (!name || !name->text8 () || std::string_view (name->text8 ()) != "tree")
		return nullptr;
	int32 r[4];
	USkinElement::rectOf (element, r);
	browserTree = new GTreeView (URect (r[0], r[1], r[2], r[3]), getInformer (), kTreeFlags, kTreeStyle, kTreeOptions);
	return browserTree;
}

UValue* PPresetChoice::findValue (const char8* name)
{
	if (name && std::string_view (name) == "bankEditor")
	{
		// Made when first asked for and kept by the control, which stays its target; the caller
		// gets no reference of its own.
		if (!editorButton)
		{
			editorButton = new UIntValue (0, 1);
			editorButton->setTarget (this, kBankEditorTag, false);
		}
		return editorButton;
	}
	// Null until openBrowser has made the filter value.
	return name && std::string_view (name) == "filter" ? filterValue : nullptr;
}

void PPresetChoice::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == editorButton)
	{
		if (message == kChanged && editorButton->getValue () != 0)
		{
			// Back to 0 so that the next press is a change again. The update this may cause is
			// ignored by the test for non-zero above.
			editorButton->setValue (0);
			if (informer)
				informer->closePopup ();
			applyMenuChoice (kBankEditorTag);
		}
		return;
	}
	UValueBox::updateFrom (sender, message);
}

CmObject* PPresetChoice::viewCreated (CmObject* view, CmObject* element)
{
	return view;
}

bool PPresetChoice::onMouseDown (const UPoint& where)
{
	const URect& client = getClientRect ();
	// The right and bottom edges lie outside, so neighbouring controls do not both take a click on
	// a shared edge.
	if (where.x < client.left || where.x >= client.right || where.y < client.top || where.y >= client.bottom)
		return UValueBox::onMouseDown (where);
	if (auto* choice = FCast<PPresetChoiceValue> (getValue ()))
	{
		// A disabled choice swallows the click: nothing opens and the base class does not see it.
		if (!choice->isEnabled ())
			return true;
		// A double click renames only if the style allows it and the current preset can be
		// renamed; in all other cases the list opens.
		if ((getStyle () & kDoubleClickRename) && canRenameCurrent ())
			if (IHostBehaviour* controller = hostBehaviour (); controller && controller->isDoubleClick ())
			{
				beginEdit ();
				return true;
			}
	}
	openChoice (where);
	return true;
}

bool PPresetChoice::canRenameCurrent () const
{
	auto* choice = FCast<PPresetChoiceValue> (getValue ());
	PPresetBank* bank = choice ? choice->getBank () : nullptr;
	int32 local = -1;
	// The value is a global index, while canRename wants the index within the bank that holds the
	// preset; this lookup gives both.
	PPresetBank* holder = bank ? bank->findBankOfPreset (choice->getValue (), local) : nullptr;
	return holder && holder->canRename (local);
}

//------------------------------------------------------------------------
// The device nodes' preset choices
//------------------------------------------------------------------------

CmObject* PPresetChoice::makeSubView (PDeviceNode* node, CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (element);
	// Both the name "Presets" and the class "PresetChoice" must fit; null for anything else tells
	// the caller that no view was made.
	if (!node || !name || !name->text8 () || std::strcmp (name->text8 (), "Presets") != 0)
		return nullptr;
	auto* control = dynamic_cast<FControlNode*> (USkinElement::nodeOf (element));
	std::string className;
	if (!control || !control->getClassName (className) || className != "PresetChoice")
		return nullptr;
	// Stays 0 if the skin node gives no style.
	uint64 style = 0;
	control->getTextStyle (style);
	int32 r[4];
	USkinElement::rectOf (element, r);
	return new PPresetChoice (URect (r[0], r[1], r[2], r[3]), static_cast<uint32> (style), node);
}

ONE_TIME_STARTUP (installPresetChoiceMaker, "PPresetChoiceMaker", 50)
{
	// Device nodes get their preset control through this hook, so they need not know this class.
	PDeviceNode::setSubViewMaker (PPresetChoice::makeSubView);
	return true;
}

ONE_TIME_SHUTDOWN (removePresetChoiceMaker, "PPresetChoiceMaker", 50)
{
	// Taken out at shutdown so that no node calls the maker afterwards.
	PDeviceNode::setSubViewMaker (nullptr);
	return true;
}
