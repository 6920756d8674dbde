/*
 * Runs the project view: track headers and event area side by side, the values its skin asks for
 * by name, and the commands given while the project is in use. The constructor ties the controller
 * to its context's root, the root's document and the record deck; createView then builds the panes
 * and fills them from the collection of track lists. Changed values come back through updateFrom
 * by tag, messages through handleControllerMessage, which hands commands to interpretCommand with
 * a query flag that asks without acting. A stored layout can be applied only once the panes and
 * their event views exist.
 */
#include "app/window/parrangecontroller.h"
#include "app/project/projectlock.h"

#include "editors/timeviews/pcolormenucontroller.h"

#include "editors/eventedit/peventeditor.h"
#include "editors/eventedit/peventeditorconstructor.h"
#include "model/context/meditcandidates.h"
#include "app/project/parrangesettimecodedialog.h"

#include "app/application/psequencerapplication.h"
#include "app/project/autosave.h"
#include "app/project/projectbackup.h"
#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/project/parrangesetupcontroller.h"
#include "app/project/projectio.h"
#include "app/window/parrangeoverview.h"
#include "app/window/ptrackcreator.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "model/root/mrootservices.h"
#include "transport/time/ttime.h"
#include "editors/timeedit/pscrubtool.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/tracklist/ptrackpanelview.h"
#include "editors/timeedit/pselectioninfoview.h"
#include "editors/timeedit/ptimeview.h"
#include "model/data/prangeselection.h"
#include "model/edit/meditunit.h"
#include "editors/inspector/pnotepad.h"
#include "editors/markers/pmarkerpanelcontroller.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/transport/transportdevice.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "framework/actions/gaction.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/data/meventfilter.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/data/mrootlink.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "audio/clips/paudioclip.h"
#include "pool/ppool.h"
#include "ui/skins/skinnodes.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/base/ugeometry.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/uscrollview.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/graphics/ubrush.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/texteditor/utexteditorview.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/udialog.h"
#include "ui/views/uframe.h"
#include "ui/views/useparatorview.h"
#include "ui/windowmanager/uwindowmanager.h"
#include "ui/controls/ufileselector.h"

#include <algorithm>
#include <vector>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cwctype>
#include <filesystem>

DEFINE_ABSTRACT_FCLASS (PArrangeController, &MEditUnitController::metaClass, 1);

// Hands out a reference to the function itself, so a caller can replace what happens after an
// export. exportNotepadData tests it before the call; assigning an empty function therefore turns
// the opening off. The static lives inside the method and is built at the first call, which keeps
// it independent of the order in which other statics start.
std::function<void (const FNPath& path)>& PArrangeController::notepadOpener ()
{
	static std::function<void (const FNPath& path)> opener = [] (const FNPath& path) {
		FNFileSystem::instance ().openOrTellWhere (
		    path, getTranslatedLiteral ("Notes written to %s (no application could open them)"));
	};
	return opener;
}

// The default backs up the controller's document and answers false when there is none. Like
// notepadOpener this is a replaceable function, and backUpProject answers false if it has been
// emptied.
std::function<bool (PArrangeController& controller)>& PArrangeController::backUpHook ()
{
	static std::function<bool (PArrangeController& controller)> hook = [] (PArrangeController& controller) {
		// The leading :: is needed: the class has a member of the same name, which would be found
		// first, and that member calls this very hook.
		return controller.getDocument () && ::backUpProject (*controller.getDocument ());
	};
	return hook;
}

namespace {

/** A tool window that opens at its default place steps clear of our other
 * floating windows shown there (the performance window opens at that very
 * place, and the Notepad covered it): it goes below each one it would
 * cover, a few times at most. */
void placeClearOfShownWindows (UWindow* window)
{
	UDesktop* desktop = UDesktop::instance ();
	constexpr int32 kGap = 8;
	for (int32 round = 0; desktop && round < 8; round++)
	{
		// The frame is read again in each round because the window moved in the last one; the new
		// place may cover another window that the first did not touch.
		const URect frame = window->getFrame ();
		const UWindow* covered = nullptr;
		for (int32 i = 0; !covered && i < desktop->countWindows (); i++)
		{
			const UWindow* other = desktop->getWindowAt (i);
			if (other && other != window && other->isShown () && other->getWindowType () == UWindow::kFloatingWindow &&
			    other->getFrame ().intersects (frame))
				covered = other;
		}
		if (!covered)
			return;
		// The left edge stays and only the height on the screen changes. A window at top 100 that
		// meets one with its bottom at 260 goes to 268; if that place covers a window ending at
		// 400, the next round moves it to 408. After eight rounds it stays where it is, covered or
		// not, so the search ends even on a crowded desktop.
		window->setPosition (UPoint (frame.left, covered->getFrame ().bottom + kGap));
	}
}


int32 arrangeDefine (const char8* name, int32 fallback)
{
	// The fallback is put into the value before the skin is asked, so with no skin loaded the
	// caller still gets a usable size.
	int32 value = fallback;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		skin->getDefine (name, value);
	return value;
}

/** The scheme's metric 6 (the scroll bar's width): the separator metric. */
int32 arrangeSeparatorMetric ()
{
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	const int32 size = scheme ? scheme->getSize (6) : 0;
	// A missing scheme or a size of zero or less gives 15. Layout code subtracts this metric from
	// widths and heights to keep room for the scroll bars, so a zero would let the strips lose
	// their height.
	return size > 0 ? size : 15;
}

bool arrangeNamedColor (const char8* name, UColor& color)
{
	// Without a current or default scheme the answer is false and the colour is left as the caller
	// had it; openProjectWindow then leaves the window's background alone.
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	return scheme && scheme->getNamedColor (name, color);
}

FTagNode* arrangeNodeOf (CmObject* description)
{
	return USkinElement::nodeOf (description);
}

/** The rectangle of a skin element, from its size. */
URect arrangeElementRect (CmObject* description)
{
	URect rect;
	// A description whose node is no view node leaves the rectangle as it was constructed.
	// createCustomView looks at the height afterwards and replaces a height of zero by the height
	// of the track rows.
	if (auto* node = dynamic_cast<FViewNode*> (arrangeNodeOf (description)))
	{
		int32 values[4] = {0, 0, 0, 0};
		node->getRect (values);
		rect = URect (values[0], values[1], values[2], values[3]);
	}
	return rect;
}

/** The text of the frame-rate domain type. */
const char16* arrangeFrameRateName (int32 type)
{
	// A type that is not listed gives an empty text, not null, so the info line shows a blank
	// field and its callers need no test.
	switch (type)
	{
		case 2: return u"24 fps";
		case 3: return u"25 fps";
		case 4: return u"29.97 fps";
		case 5: return u"30 fps";
		case 6: return u"29.97 dfps";
		case 7: return u"30 dfps";
		case 12: return u"23.976 fps";
		case 13: return u"24.975 fps";
		case 14: return u"59.94 fps";
		case 15: return u"60 fps";
		default: return u"";
	}
}

const char16* arrangePanLawText (int32 code)
{
	// Two codes share the text -3dB, so the text cannot be turned back into a code. Any code
	// without a case of its own reads 0dB.
	switch (code)
	{
		case PArrangeSetup::kPanMinus6: return u"-6dB";
		case PArrangeSetup::kPanMinus45: return u"-4.5dB";
		case PArrangeSetup::kPanMinus3:
		case PArrangeSetup::kPanEqualPowerOld: return u"-3dB";
		case PArrangeSetup::kPanEqualPower: return getTranslatedLiteral ("Equal Power");
		default: return u"0dB";
	}
}

/** Whether the notepad has a letter or digit (the C library's classes). */
bool arrangeHasNotes (UTextEditorBuffer* buffer)
{
	if (!buffer)
		return false;
	if (buffer->isWide ())
	{
		// Punctuation, blanks and line ends do not count as notes: a notepad holding just "---" is
		// left out of the export, while one holding "-a-" is taken.
		for (char16 c : buffer->getText16 ())
			if (std::iswalnum ((wint_t)c))
				return true;
		return false;
	}
	// The cast matters: where char is signed, a byte above 0x7F is negative, and isalnum is
	// undefined for negative values other than EOF.
	for (char c : buffer->getBytes ())
		if (std::isalnum ((unsigned char)c))
			return true;
	return false;
}

void arrangeAppendUtf8 (std::string& out, const char16* text)
{
	// A null text adds nothing, so a node without a name can be passed straight from getNodeName.
	if (text)
		out += String (text).text8 ();
}

UWindow* arrangeOwnWindow (GEditController* editController)
{
	return editController ? editController->getWindow () : nullptr;
}

// A divider on the edge the two views share as the layout placed them:
// both keep flags leave their frames as they are, and they keep the size
// modes the layout gave them.
USeparatorView* arrangeMakeDivider (UView* first, UView* second, uint32 style, int32 minFirst, int32 minSecond)
{
	const uint32 firstMode = first->getSizeMode (), secondMode = second->getSizeMode ();
	auto* divider = new USeparatorView (first, second,
	                                    style | USeparatorView::kKeepTopLeft | USeparatorView::kKeepBottomRight,
	                                    nullptr, -1);
	first->setSizeMode (firstMode);
	second->setSizeMode (secondMode);
	// These minimums bound the later moves of the divider. createView passes 0 for the headers and
	// twice the separator metric for the event area: with a metric of 15 the headers may be closed
	// completely, while 30 pixels of the event area are to remain.
	divider->setMinTopLeft (minFirst);
	divider->setMinBottomRight (minSecond);
	return divider;
}

} // namespace

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------
namespace
{

// Every project view's controller while it lives (main thread): the live
// program embeds the view in its main window, whose controller is not the
// edit controller the project window's own look-up walks.
std::vector<PArrangeController*>& livingArrangeControllers ()
{
	// The list holds bare pointers and owns nothing. The constructor adds the controller and the
	// destructor takes it out as its first step, so findArrangeController does not meet one that
	// is already being taken apart. There is no lock, hence the rule that it is used on the main
	// thread.
	static std::vector<PArrangeController*> living;
	return living;
}

} // namespace

// Whatever is tied to the outside here has to be untied in the destructor: the list of living
// controllers, the deck, the document, the root's pointer to the track lists, the idle client and
// the project notification. Adding another tie means adding its counterpart there, since these
// places keep a bare pointer to the controller.
PArrangeController::PArrangeController (MEditContext* context) : MEditUnitController (context)
{
	livingArrangeControllers ().push_back (this);
	MRoot* root = getContextRoot ();
	// The document is taken only if it really is a PArrangement; with no root, or a document of
	// another class, the pointer stays null. Methods that use it therefore test it first.
	document = root ? FCast<PArrangement> (static_cast<FObject*> (dynamic_cast<CmObject*> (root->getDocument ())))
	                : nullptr;
	if (KpxDeck* deck = KpxDeck::getInstance ())
	{
		// A stale record time is brought up to date before this controller becomes a dependent of
		// the deck. Any notice sent by that update thus cannot reach updateFrom while infoValues,
		// which updateInfoLine reads, is not yet made.
		if (deck->getRecordTime ().getFlags () & KpxRecordTime::kRecordTimeStale)
			deck->updateRecordTime (false);
		deck->addDependent (this);
		deckDependent = true;
	}
	if (document)
		document->addDependent (this);

	trackLists = new PTrackListCollection;
	setRootTrackLists (root, trackLists);
	// The id -1 stands for the undivided list. buildTrackLists gives it the whole height, while an
	// id above 0 becomes the upper list and 0 the lower one. The collection is hung on the root so
	// that code knowing just the root finds the same lists.
	trackLists->addList (new PTrackList (root, -1));

	infoValues = new UValueContainer;
	ownValues = new UValueContainer;
	// The names are the keys for two readers: findValue hands the values to the skin by them, and
	// updateInfoLine writes to them. The latter uses the found value without a null test and
	// expects a UStringValue for the texts, so a name changed or dropped here must change there
	// too.
	infoValues->addValue (new UStringValue, this, 0, "infoRecTime");
	infoValues->addValue (new UStringValue, this, 0, "infoRecFileFormat");
	infoValues->addValue (new UStringValue, this, 0, "infoRecDir");
	infoValues->addValue (new UStringValue, this, 0, "infoFrameRate");
	infoValues->addValue (new UStringValue, this, 0, "infoPullFactor");
	infoValues->addValue (new UStringValue, this, 0, "infoPanLaw");
	infoValues->addValue (new UIntValue (0, 1), this, 0, "infoRecFileFormatWarning");
	infoValues->addValue (new UIntValue (0, 1), this, 0, "infoPullFactorWarning");
	infoValues->addValue (new UIntValue (0, 1), this, 0, "infoRecTimeWarning");
	infoValues->addValue (new UIntValue (0, (int32)KpxDeck::getMaxPreRecordSeconds ()), this, 0,
	                      "infoPreRecordSeconds");
	// The switch does the work through its tag: setValueAndNotify reaches updateFrom, and
	// kShowInspectorTag there calls setInspectorShown. Plain setValue changes what the button
	// shows and leaves the inspector alone.
	showInspector = new UIntValue (0, 1);
	showInspector->setTarget (this, kShowInspectorTag, false);
	inspectorState = new FAttributes;

	addTool (new GSelectTool);
	addTool (new PRangeSelectTool);
	addTool (new PScrubTool);

	if (UController* ui = UController::instance ())
		ui->addIdleClient (this);
	if (MProject* project = MProject::instance ())
	{
		project->addNotification (static_cast<IProjectNotification*> (this));
		// The flag lets withdrawProjectNotification run twice without harm, once at "Before Close"
		// and again from the destructor.
		notificationRegistered = true;
	}
	updateInfoLine ();
}

PArrangeController::~PArrangeController ()
{
	std::erase (livingArrangeControllers (), this);
	withdrawProjectNotification ();
	if (UController* ui = UController::instance ())
		ui->removeIdleClient (this);
	// A marker window can outlive the controller and would call windowClosing on a dead object.
	// The guarded pointers have turned null for windows that are gone, so the cast skips those.
	for (GuardPtr<UView>& heard : heardMarkerWindows)
		if (auto* window = dynamic_cast<UWindow*> (heard.get ()))
			window->removeCloseNotification (static_cast<ICloseWindowNotification*> (this));
	if (trackLists)
	{
		// The root's pointer is cleared only while it still names this collection. If another
		// controller has since hung its own lists on the same root, those must stay.
		if (getRootTrackLists (getRoot ()) == trackLists)
			setRootTrackLists (getRoot (), nullptr);
		trackLists->release ();
	}
	if (deckDependent)
		if (KpxDeck* deck = KpxDeck::getInstance ())
			deck->removeDependent (this);
	if (document)
		document->removeDependent (this);
	// Controls may still hold these values after the controller has gone. Their target is cut
	// first, so a late change does not call back into freed memory; then the controller gives up
	// its own reference.
	for (UValue** slot : {&showInspector, &activateValue, &poolButton, &markerButton})
		if (*slot)
		{
			(*slot)->setTarget (nullptr, 0, false);
			(*slot)->release ();
		}
	if (searchTracks)
		searchTracks->release ();
	if (inspectorState)
		inspectorState->release ();
	if (infoValues)
		infoValues->release ();
	if (ownValues)
		ownValues->release ();
	// Messages posted to this object may still be waiting, such as the "ActivateProject" sent from
	// the idle handling. They are withdrawn so that none is delivered after the end.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
}

tresult PArrangeController::queryInterface (const TUID _iid, void** obj)
{
	// This interface is added by the controller itself, so it is answered before the base class is
	// asked. The caller receives a reference of its own and has to release it.
	if (IProjectNotification::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IProjectNotification*> (this);
		return kResultOk;
	}
	return MEditUnitController::queryInterface (_iid, obj);
}

PInspectorInfoView* PArrangeController::getInspector () const
{
	return static_cast<PInspectorInfoView*> (inspector.get ());
}

MRoot* PArrangeController::getRoot () const
{
	return getContextRoot ();
}

MTimeEditController* PArrangeController::getTimeEditController () const
{
	return FCast<MTimeEditController> (static_cast<FObject*> (editController));
}

void PArrangeController::withdrawProjectNotification ()
{
	if (!notificationRegistered)
		return;
	// Cleared before the project is asked, so a call that comes back here during the removal finds
	// nothing left to do.
	notificationRegistered = false;
	if (MProject* project = MProject::instance ())
		project->removeNotification (static_cast<IProjectNotification*> (this));
}

void PArrangeController::setEditController (GEditController* controller)
{
	MEditUnitController::setEditController (controller);
	auto* timeEdit = FCast<PTimeEditController> (static_cast<FObject*> (controller));
	// The base class has taken the controller already. Undo history and snapping are set up just
	// for a time editor; null or a controller of another class ends here.
	if (!timeEdit)
		return;
	if (MRoot* root = getRoot ())
		if (GActionProcessor* history = root->getActionProcessor ())
		{
			// The time editor works with the root's own action processor, which puts its steps
			// into the project's one undo history. A reference is added because the root goes on
			// using the same object.
			history->addRef ();
			timeEdit->setActionProcessor (history);
		}
	auto snapper = adoptPtr (new PSnapper (this));
	timeEdit->setSnapper (snapper.get ());
}

//------------------------------------------------------------------------
// Layout
//------------------------------------------------------------------------
UView* PArrangeController::addTemplate (UView* parent, const char8* name, int32 top, int32 width, uint32 sizeMode)
{
	UBaseView* view = UIWizard::current ().createTemplateView (name, static_cast<IController*> (this));
	if (!view)
		return nullptr;
	URect frame = view->getFrame ();
	// The template keeps its own height; position and width come from the caller. A template 22
	// high, placed at top 100 with width 200, gets the rectangle (0, 100, 200, 122). If the skin
	// has no such template the method has already left with null and the parent is unchanged.
	frame = URect (0, top, width, top + frame.getHeight ());
	view->setFrame (frame, false);
	view->setSizeMode (sizeMode);
	parent->addView (view);
	return view;
}

// The order of the steps counts. The track lists are updated first because row heights are read
// while the panes are filled; column and event area are made before the ruler, the templates and
// the lists that go into them; the divider comes last, since it is laid on the edge the two panes
// then share. The position of the given rectangle is dropped and only its size used.
UView* PArrangeController::createView (const URect& rect)
{
	auto* frame = new PTimeEditFrame (URect (0, 0, rect.getWidth (), rect.getHeight ()), this);
	arrangeFrame = frame;
	auto* timeEdit = getTimeEditController ();
	if (timeEdit)
		timeEdit->getTimeScale ()->getSnapValue ();
	const int32 separatorMetric = arrangeSeparatorMetric ();
	const int32 rulerHeight = arrangeDefine ("rulerHeight", 20);
	trackLists->updateAll ();

	const int32 width = frame->getWidth ();
	// Embedded in the live main window the time editor builds no panes of
	// its own: the info line lies at the top of the project view.
	int32 top = 0;
	if (auto* embedding = getTimeEditController ();
	    embedding && (embedding->getFlags () & MTimeEditController::kEmbedded) != 0)
	{
		// The status line above it.
		if (UView* status = createStatusView ())
		{
			status->setFrame (URect (0, 0, width, status->getFrame ().getHeight ()), false);
			status->setSizeMode (0x700);
			frame->addView (status);
			top = status->getFrame ().getHeight ();
		}
		if (UView* info = createInfoView (URect (0, top, width, top + arrangeDefine ("infoview.h", 28))))
		{
			info->setSizeMode (0x700);
			// With the info line switched off the view is built all the same and kept in
			// hiddenInfo. Its frame already carries the right place, so showEmbeddedInfoLine can
			// put it in later without building the layout again.
			if (embedding->getShowInfo ()->getValue () > 0)
			{
				frame->addView (info);
				top = info->getFrame ().bottom;
			}
			else
				hiddenInfo = IPtr<UView>::adopt (info);
		}
	}
	// The panes get what the rows above leave. In a frame 800 high with a status line of 30 and an
	// info line of 28, top is 58 and both panes are 742 high. Outside the main window top stays 0
	// and they take the full height.
	const int32 height = frame->getHeight () - top;
	auto* column = new UView (URect (0, top, kColumnWidth, top + height), u"TrackControls");
	column->setSizeMode (0xA00);
	trackControlsColumn = column;
	// The live main window's transport bar, status line and info line end
	// where the track list begins: tool windows opening at their first
	// place leave them free.
	if (top > 0)
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->setToolRowsEnd (column);
	// The maximum keeps the width from turning negative in a frame narrower than the header
	// column; the event area then starts with width 0 and, attached on all sides, grows with the
	// frame.
	auto* area = new UView (URect (kColumnWidth, top, std::max (kColumnWidth, width), top + height), u"EventArea");
	area->setSizeMode (UView::kSizeModeMask);
	eventArea = area;
	const int32 areaWidth = eventArea->getFrame ().getWidth ();

	auto* timeEditBase = FCast<PTimeEditController> (static_cast<FObject*> (editController));
	if (timeEditBase)
		if (UView* ruler = timeEditBase->createRuler (URect (0, 0, areaWidth, rulerHeight), 6))
		{
			ruler->setSizeMode (0x700);
			area->addView (ruler);
			if (UView* main = timeEditBase->getRuler ())
				addView (main);
		}
	addTemplate (column, "TrackListHeader", 0, kColumnWidth, 0x700);
	addTemplate (column, "TrackListFooter", height - separatorMetric, kColumnWidth, 0xD00);

	// No scale is passed, so the first list made takes the time editor's scale and the ones after
	// it share that.
	buildTrackLists (URect (0, 0, width, height), nullptr);
	updateInfoLine ();

	if (timeEditBase)
		timeEditBase->setControllerFlag (PTimeEditController::kZoomMemory, true);
	if (timeEditBase)
		if (UView* strip = timeEditBase->createZoomStrip (
		        URect (0, height - separatorMetric, areaWidth - separatorMetric - 1, height)))
		{
			strip->setSizeMode (0xD00);
			area->addView (strip);
		}

	frame->addView (column);
	frame->addView (area);
	USeparatorView* divider = arrangeMakeDivider (column, area, 0x140, 0, 2 * separatorMetric);
	frame->addView (divider);
	separator = divider;
	return frame;
}

// Makes two clipped panes for each track list, headers in the left column and events in the area,
// and ties them through one scroll view so that rows stay level. Without both parent panes it
// returns at once. The records in listViews and listSeparators are begun anew and serve later for
// measuring the upper list and moving its divider.
void PArrangeController::buildTrackLists (const URect& rect, PTimeScale* scale)
{
	if (!trackControlsColumn || !eventArea)
		return;
	// A negative height means that none is known yet. Just a divided project needs one: it starts
	// with 100 and then asks the settings. With a single list the value stays negative, and the
	// limit below does not change that.
	if (trackLists->countLists () > 1 && trackListHeight < 0)
	{
		trackListHeight = 100;
		if (FDefaults* group = getSettings ())
			group->getInt ("TrackListHeight", trackListHeight);
	}
	const int32 rulerHeight = arrangeDefine ("rulerHeight", 20);
	const int32 separatorMetric = arrangeSeparatorMetric ();
	// Holds the upper list short enough for the lower one to stay visible. With a height of 600, a
	// ruler of 20 and a metric of 15 the limit is 560: the upper list then runs from 20 to 580 and
	// the lower from 580 to 585, which are the 5 pixels subtracted here.
	trackListHeight = std::min (trackListHeight, rect.getHeight () - rulerHeight - separatorMetric - 5);
	const int32 dividerSize = arrangeDefine ("trackListDividerSize", 6);
	const int32 zoomGadgetSize = arrangeDefine ("trackZoomGadgetSize", 16);
	const int32 zoomSliderSize = arrangeDefine ("trackZoomSliderSize", 80);
	const int32 imageZoomSliderSize = arrangeDefine ("imageZoomSliderSize", 60);
	const int32 hOffset = arrangeDefine ("trackListHOffset", 0);

	const int32 columnWidth = trackControlsColumn->getFrame ().getWidth ();
	const int32 columnHeight = trackControlsColumn->getFrame ().getHeight ();
	const int32 areaWidth = eventArea->getFrame ().getWidth ();
	listViews.clear ();
	listSeparators.clear ();
	PTimeScale* sharedScale = scale;
	MEditContext* context = getEditContext (0);

	for (int32 index = 0; index < trackLists->countLists (); index++)
	{
		PTrackList* list = trackLists->getList (index);
		const int32 id = list->getId ();
		int32 top = rulerHeight;
		int32 bottom = columnHeight - separatorMetric;
		uint32 sizeMode = UView::kSizeModeMask;
		// In a column 600 high, with ruler 20, metric 15 and an upper height of 100, the list with
		// id 1 lies at 20 to 120, id 0 at 120 to 585, and the undivided list (-1) at 20 to 585.
		// The upper list keeps its height when the window grows, the others follow the window.
		if (id > 0)
		{
			bottom = rulerHeight + trackListHeight;
			sizeMode = 0x700;
		}
		else if (id == 0)
			top = rulerHeight + trackListHeight;

		ListViews made;
		made.list = list;
		auto* controlScroll = new UView (URect (0, top, columnWidth, bottom), u"TrackControlScroll");
		controlScroll->setSizeMode (sizeMode);
		auto* controls = new PTrackControlList (URect (hOffset, 0, columnWidth, list->getRowHeightSum ()), list);
		controls->setSizeMode (0x500);
		controlScroll->addView (controls);
		trackControlsColumn->addView (controlScroll);
		made.controlScroll = controlScroll;

		auto* views = new PTrackViewList (list, context);
		// The scale is looked up for the first list and then reused, so upper and lower list show
		// the same stretch of time and zoom together.
		if (!sharedScale)
			sharedScale = getTimeEditController () ? getTimeEditController ()->getTimeScale () : nullptr;
		views->setTimeScale (sharedScale);
		// The event display is a time view in a scroll view (the editor's
		// horizontal scroll, the wheel's zoom), at least as high as what it
		// shows of the rows.
		const int32 shownWidth = areaWidth - separatorMetric;
		// With 200 pixels of rows in a pane of 465 the view is 465 high, so the empty part below
		// the last track still belongs to it; with 900 pixels of rows it is 900 high and scrolls.
		views->setFrame (URect (0, 0, shownWidth, std::max (list->getRowHeightSum (), bottom - top)), false);
		auto* viewScroll = new UView (URect (0, top, areaWidth, bottom), u"TrackViewScroll");
		viewScroll->setSizeMode (sizeMode);
		auto* scroller = new UScrollView (URect (0, 0, shownWidth, bottom - top),
		                                  UScrollView::kNoScreenCopy | UScrollView::kAdjustTargetHeight, views, 0);
		scroller->setSizeMode (UView::kSizeModeMask);
		viewScroll->addView (scroller);
		// The list's scroll value is the event display's vertical position,
		// and the headers scroll with it, row for row: whatever sets the
		// value (a reveal, a fit, a stored layout) moves both.
		scroller->setVerticalValue (list->getScrollValue ());
		controls->setScrollView (scroller);
		addView (views);
		eventArea->addView (viewScroll);
		made.viewScroll = viewScroll;

		// The gadgets at the scroll bar: the divider (single and lower list),
		// the event zoom slider above, the height slider and memory below.
		const int32 barLeft = areaWidth - separatorMetric;
		const int32 reservedTop = (id > 0 ? 0 : dividerSize) + imageZoomSliderSize;
		const int32 reservedBottom = zoomGadgetSize + zoomSliderSize;
		(void)reservedTop;
		// Placed from the bottom upwards. In a pane 465 high with the default sizes 16 and 80,
		// reservedBottom is 96 and the memory gadget lies at 369 to 385; the 80 pixels below it
		// are kept free for the slider.
		auto* memory = new PTrackControlMemory (
		    URect (barLeft, bottom - top - reservedBottom, areaWidth, bottom - top - zoomSliderSize), list);
		memory->setSizeMode (0xC00);
		viewScroll->addView (memory);
		if (id <= 0)
		{
			auto* dividerButton = new UView (URect (barLeft, 0, areaWidth, dividerSize), getTranslatedLiteral ("Divide Track List"));
			dividerButton->setSizeMode (0x600);
			viewScroll->addView (dividerButton);
			made.divider = dividerButton;
		}
		if (!listViews.empty ())
		{
			ListViews& previous = listViews.back ();
			USeparatorView* inColumn = arrangeMakeDivider (previous.controlScroll.get (), controlScroll, 0x149, 0, 0);
			trackControlsColumn->addView (inColumn);
			USeparatorView* inArea = arrangeMakeDivider (previous.viewScroll.get (), viewScroll, 0x149, 0, 0);
			eventArea->addView (inArea);
			// The pair goes in together, column first and event area second. loadAttributes relies
			// on this when it moves the first two entries by the same amount; a different order or
			// a third divider between them would pull headers and events apart.
			listSeparators.emplace_back (inColumn);
			listSeparators.emplace_back (inArea);
		}
		listViews.push_back (made);
	}
	// The view added last becomes the current one, so commands such as those sent through
	// editSelection have an event view to go to before the user has clicked anywhere.
	setCurrentView (getView (countViews () - 1));
}

PTrackList* PArrangeController::findOrCreateTrackList (CmObject* description)
{
	FTagNode* node = arrangeNodeOf (description);
	// The id comes from the skin element, -1 if it names none. Elements with the same id get the
	// same list, which is how a header pane and an edit area described separately in the skin show
	// the same rows. Any other id than -1 marks a newly made list as secondary, and it starts with
	// the default row height of the first list.
	const int32 id = node ? node->getPropertyInt ("tracklistID", -1) : -1;
	if (PTrackList* list = trackLists->findList (id))
		return list;
	auto* list = new PTrackList (getRoot (), id);
	if (id != -1)
		list->setFlag (PTrackList::kSecondary, true);
	if (PTrackList* first = trackLists->getList (0))
		list->setDefaultHeight (first->getDefaultHeight ());
	trackLists->addList (list);
	return list;
}

int32 PArrangeController::getUpperTrackListHeight () const
{
	// Measured from the header pane actually on the screen, so a divider the user has dragged is
	// taken into account. The answer -1 means that no upper list (id 1) is shown.
	for (const ListViews& made : listViews)
		if (made.list && made.list->getId () == 1 && made.controlScroll)
			return made.controlScroll->getFrame ().getHeight ();
	return -1;
}

// Mind the order of the parameters: height comes before width. The view asks for at least 250
// across and 200 down.
bool PArrangeController::getMinSize (int32& height, int32& width)
{
	height = 200;
	width = 250;
	return true;
}

UView* PArrangeController::createToolbar ()
{
	IController* controller = editController ? static_cast<IController*> (editController) : static_cast<IController*> (this);
	return UIWizard::current ().createTemplateView ("ArrangeWinToolbar", controller);
}

bool PArrangeController::getSettingsName (String& name, int32& version)
{
	// Group name and version 0 must agree with registerProjectWindow, which fills the same group
	// with its defaults.
	name.assign (kSettingsGroup);
	version = 0;
	return true;
}

UView* PArrangeController::createOverview (const URect& rect)
{
	auto* timeEdit = getTimeEditController ();
	if (!timeEdit)
		return nullptr;
	auto* frame = new UFrame (rect, UFrame::kSolidRect, 22, nullptr);
	// The overview has a time scale of its own because it shows the whole project at once. Sharing
	// the editor's scale would let the overview's fit change the zoom of the event area.
	auto scale = adoptPtr (new PTimeScale);
	auto* overview = new PArrangeOverview (URect (0, 0, rect.getWidth (), rect.getHeight ()), timeEdit, trackLists,
	                                       getRoot (), scale.get ());
	overview->setSizeMode (UView::kSizeModeMask);
	// The strip carries no title of its own: its tip says what it is and
	// what the mouse does there (a grey band with blue marks read as
	// nothing at all).
	overview->setTooltip (getTranslatedLiteral ("Project Overview: the whole project, the part shown above shaded. Drag "
	                                            "the shaded part to scroll, its edges to zoom; click to centre it there."));
	frame->addView (overview);
	return frame;
}

UView* PArrangeController::createInfoView (const URect& rect)
{
	auto* info = new PSelectionInfoView (rect);
	// The positions and lengths of the project's events read in the
	// project's time format, and change with it.
	info->setFollowTransportFormat (true);
	info->clearSelection ();
	selectionInfo = info;
	return info;
}

void PArrangeController::showEmbeddedInfoLine (bool on)
{
	UView* frame = arrangeFrame.get ();
	UView* info = selectionInfo.get ();
	auto* timeEdit = getTimeEditController ();
	// The line counts as shown exactly when the frame is its parent. If that already matches the
	// wish nothing may be moved, or the views below would shift a second time. Outside the
	// embedded window the time editor has its own info line and this method does nothing.
	if (!frame || !info || !timeEdit || (timeEdit->getFlags () & MTimeEditController::kEmbedded) == 0 ||
	    on == (info->getParent () == frame))
		return;
	const int32 top = info->getFrame ().top;
	const int32 height = info->getFrame ().getHeight ();
	// The views below the line move by its height, those attached at the
	// bottom keeping their bottom edge.
	for (UView* child : frame->getChildren ())
	{
		URect moved = child->getFrame ();
		if (child == info || moved.top < top)
			continue;
		// For an info line at top 30 with height 28 that is hidden, a pane at 58 to 800 attached
		// at the bottom becomes 30 to 800 and so gains the 28 pixels, while an unattached row at
		// 58 to 78 moves whole to 30 to 50. The status line above starts before 30 and is passed
		// over.
		moved.top += on ? height : -height;
		if ((child->getSizeMode () & UView::kAttachBottom) == 0)
			moved.bottom += on ? height : -height;
		child->setFrame (moved, false);
	}
	if (on)
	{
		// While hidden, hiddenInfo is what keeps the view alive; detach hands that reference to
		// the frame. This happens after the loop, as adding or removing a child during it would
		// change the list being walked.
		frame->addView (hiddenInfo.detach ());
	}
	else
	{
		frame->removeView (info);
		hiddenInfo = IPtr<UView>::adopt (info); // removeView handed its reference back
	}
	frame->invalidate ();
}

PSelectionInfoView* PArrangeController::getSelectionInfo () const
{
	return static_cast<PSelectionInfoView*> (selectionInfo.get ());
}

void PArrangeController::selectionInfoDue (PTimeView* view)
{
	PSelectionInfoView* info = getSelectionInfo ();
	GSelection* selection = view ? view->getSelection () : nullptr;
	if (!info || !selection)
		return;
	// A range selection that is not active is passed as null, which leaves no range to show. The
	// second argument tells the info view whether it has an event selection at that moment. Other
	// selections go through as events, provided the view is an edit unit.
	if (auto* range = FCast<PRangeSelection> (selection))
		info->setRangeSelection (range->isActive () ? range : nullptr, info->getEventSelection () != nullptr);
	else if (auto* unit = dynamic_cast<MEditUnit*> (view))
		info->setEventSelection (selection, unit);
}

UView* PArrangeController::createStatusView ()
{
	return UIWizard::current ().createTemplateView ("ArrangeStatusView", static_cast<IController*> (this));
}

void PArrangeController::restoreSettings (FDefaults& group)
{
	int32 show = 0;
	// Only a stored value above zero acts, and it does so with a notice, so the inspector is
	// opened by the same path as by its button. If the panes do not exist yet, setInspectorShown
	// puts the switch back to 0.
	if (group.getInt ("Show Inspector", show) && show > 0)
		showInspector->setValueAndNotify (1);
}

void PArrangeController::storeSettings (FDefaults& group)
{
	group.setInt ("Show Inspector", showInspector->getValue ());
	if (trackLists->countLists () == 2 && trackListHeight < 0)
	{
		trackListHeight = getUpperTrackListHeight ();
		group.setInt ("TrackListHeight", trackListHeight);
	}
}

// Lets a skin place the header list and the event area itself. Just the two names
// "TrackControlList" and "TrackEditArea" are answered; null for others tells the caller that this
// controller has no such view.
UView* PArrangeController::createCustomView (const char8* name, CmObject* description)
{
	if (!name)
		return nullptr;
	FTagNode* node = arrangeNodeOf (description);
	const bool isEditArea = std::string (name) == "TrackEditArea";
	const bool isControlList = std::string (name) == "TrackControlList";
	if (!isEditArea && !isControlList)
		return nullptr;
	URect rect = arrangeElementRect (description);
	PTrackList* list = findOrCreateTrackList (description);
	// An element without a height takes that of its rows: three rows of 40 give 120, or 125 if the
	// element is marked "separated". The bottom edge is set from the top so that the place given
	// in the skin stays.
	if (rect.getHeight () == 0)
	{
		int32 height = list->getRowHeightSum ();
		if (node && node->getPropertyBool ("separated", false))
			height += 5;
		rect.bottom = rect.top + height;
	}
	if (isControlList)
	{
		auto* controls = new PTrackControlList (URect (0, 0, rect.getWidth (), rect.getHeight ()), list);
		controls->setSizeMode (0x500);
		controls->setAdjustHeight (node && node->getPropertyBool ("adjustHeight", false));
		auto* scroll = new UView (rect, u"TrackControlScroll");
		scroll->addView (controls);
		return scroll;
	}
	// The options depend on one another: without a vertical scroll bar there is no zoom slider,
	// and without that no memory gadget and no room reserved for either. An element that says
	// nothing gets them all.
	const bool vScrollbar = node ? node->getPropertyBool ("vScrollbar", true) : true;
	const bool zoomSlider = vScrollbar && (node ? node->getPropertyBool ("zoomSlider", true) : true);
	const bool eventZoomSlider = vScrollbar && (node ? node->getPropertyBool ("eventZoomSlider", true) : true);
	const bool hideMemory = node ? node->getPropertyBool ("hideTrackControlMemory", false) : false;
	const int32 zoomHeight = zoomSlider ? arrangeDefine ("trackZoomSliderSize", 80) : 0;
	const int32 memoryHeight = zoomSlider ? arrangeDefine ("trackMemSize", 16) : 0;
	(void)eventZoomSlider;
	if (auto* timeEdit = getTimeEditController ())
		timeEdit->getTimeScale ()->getSnapValue ();
	auto* views = new PTrackViewList (list, getEditContext (0));
	if (node && node->getPropertyInt ("disallowTrackInsertion", 0) > 0)
		views->setRefuseTrackInsertion (true);
	if (node && node->getPropertyInt ("lineWeight", 0) > 0)
		views->setLineWeight (node->getPropertyInt ("lineWeight", 0));
	if (auto* timeEdit = getTimeEditController ())
		views->setTimeScale (timeEdit->getTimeScale ());
	auto* area = new UView (rect, u"TrackEditArea");
	views->setFrame (URect (0, 0, rect.getWidth (), rect.getHeight ()), false);
	area->addView (views);
	addView (views);
	if (zoomSlider && !hideMemory)
	{
		const int32 bar = arrangeSeparatorMetric ();
		// Counted from the lower right corner. In an area of 600 by 400 with a bar of 15, a slider
		// of 80 and a gadget of 16, the gadget gets (585, 304, 600, 320), directly above the
		// slider's place.
		auto* memory = new PTrackControlMemory (
		    URect (rect.getWidth () - bar, rect.getHeight () - memoryHeight - zoomHeight, rect.getWidth (),
		           rect.getHeight () - zoomHeight),
		    list);
		memory->setSizeMode (0xC00);
		area->addView (memory);
	}
	return area;
}

bool PArrangeController::hasCondition (const char8* name)
{
	return name && std::string (name) == "projectOverview";
}

// Turns times counted within a container into project times by adding the container's offset to
// both ends: with an offset of 4, the range 1 to 3 becomes 5 to 7. The first selected track
// decides the context, else the controller's own is used. A locked container answers false with
// the times untouched; with no context at all the answer is true and the times stay as given.
bool PArrangeController::getContextOrigin (double& start, double& end)
{
	MEditContext* context = nullptr;
	if (MEvent* track = trackLists->getFirstSelectedTrack ())
		if (MRoot* root = getRoot ())
			context = root->getEditContextFor (track->getChildNode (), true);
	if (!context)
		context = getEditContext (0);
	else
		context->release ();
	if (!context)
		return true;
	if (MEvent* owner = context->getContainer (); owner && owner->isLocked ())
		return false;
	const double origin = context->getContainerOffset ();
	start += origin;
	end += origin;
	return true;
}

//------------------------------------------------------------------------
// Inspector
//------------------------------------------------------------------------
void PArrangeController::setInspectorShown (bool on)
{
	// The inspector lies at the left of the project view's own frame (the
	// track headers and the event area move right and narrow); without that
	// frame, at the left of the window's content.
	UView* host = arrangeFrame.get ();
	if (!host)
		if (GEditController* edit = editController; edit && edit->getWindow ())
			host = edit->getWindow ()->getFirstChild ();
	// The views beside the inspector: moved by the width, those attached at
	// the right keep their right edge. Those wholly above its top (the
	// status line, with the skin's "inspectorVertPos") keep their place.
	auto shift = [] (UView* parent, int32 by, int32 top) {
		// Showing an inspector 160 wide moves a header column at 0 to 200 to 160 to 360, and an
		// event area at 200 to 1000, attached at the right, to 360 to 1000. An attached view too
		// narrow for that, say 200 to 300, would end left of its start (360 to 300); its right
		// edge then moves as well, giving 360 to 460.
		for (UView* child : parent->getChildren ())
		{
			URect frame = child->getFrame ();
			if (frame.bottom <= top)
				continue;
			frame.left += by;
			if ((child->getSizeMode () & UView::kAttachRight) == 0 || frame.right - frame.left < 0)
				frame.right += by;
			child->setFrame (frame, false);
		}
	};
	if (on)
	{
		// Asked before the project view exists (the settings restored
		// first, as the main window's embedded view is built after them):
		// the switch stays off, so the first "Show/Hide Inspector" shows it.
		if (!host)
			showInspector->setValue (0);
		// Asking for an inspector that is already there changes nothing, so the views beside it
		// are not pushed aside twice.
		if (getInspector () || !host)
			return;
		const int32 width = arrangeDefine ("inspector.w", 160);
		const int32 top = arrangeDefine ("inspectorVertPos", 0);
		auto* shown = new PInspectorInfoView (URect (0, top, width, host->getFrame ().getHeight ()), inspectorState);
		shown->setSizeMode (0xA00);
		if (UIDescription* skin = UIWizard::current ().getDescription ())
		{
			UColor color;
			if (skin->getColor ("inspectorBackColor", color))
			{
				UBrush brush (color);
				shown->setBackgroundBrush (&brush);
			}
		}
		// The neighbours move before the inspector is inserted, otherwise it would be shifted
		// along with them. Hiding goes the other way round: first the inspector is taken out, then
		// the rest moves back.
		shift (host, width, top);
		host->insertView (0, shown);
		inspector = shown;
		// Called after the slot is set, because updateInspector finds the view through it and
		// returns at once while it is empty.
		updateInspector ();
		return;
	}
	PInspectorInfoView* gone = getInspector ();
	if (!gone)
		return;
	// Which sections are open is written to inspectorState before the view goes. That set belongs
	// to the controller and is given to the next inspector, so closing and reopening keeps the
	// sections as they were.
	gone->saveSectionStates ();
	UView* parent = gone->getParent ();
	const int32 width = gone->getFrame ().getWidth ();
	const int32 top = gone->getFrame ().top;
	inspector = nullptr;
	if (parent)
	{
		parent->removeView (gone);
		shift (parent, -width, top);
	}
	// removeView has handed its reference back, as in showEmbeddedInfoLine, and it is given up
	// here. The width and top needed for moving the neighbours were read earlier for that reason.
	gone->release ();
}

void PArrangeController::updateInspector ()
{
	PInspectorInfoView* inspector = getInspector ();
	if (!inspector)
		return;
	MEvent* track = trackLists->getFirstSelectedTrack ();
	MProject* project = MProject::instance ();
	// Only the active project may show its track. For another root the track becomes null, which
	// empties the inspector instead of leaving controls for a project that is not the current one.
	if (track && project && project->getRoot () && project->getRoot () != getRoot ())
		track = nullptr;
	// Setting the same track again would build the controls anew at each change of selection, so
	// this case ends early. The exception is a track whose channel has changed since: its header
	// still points to the former channel and must be rebuilt.
	if (track == inspector->getTrack ())
	{
		// The same track through another channel now (connected or
		// reconnected since): its view is built again.
		if (auto* header = FCast<PTrackController> (inspector->getController ());
		    header && track && header->getChannel () != PTrackController::channelOf (track))
			inspector->rebuild ();
		return;
	}
	inspector->setTrack (track);
	if (track)
	{
		auto message = adoptPtr (new FMessage ("Update Inspector View"));
		track->handleMessage (message.get ());
	}
}

//------------------------------------------------------------------------
// Window state
//------------------------------------------------------------------------
bool PArrangeController::storeAttributes (FAttributes& attributes)
{
	// The view's own state is written only while the window manager transfers a layout; at other
	// times the base class alone answers. Without an event view there is no state to store and the
	// answer is false.
	UWindowManager* manager = UWindowManager::existing ();
	if (!manager || !manager->isTransferringState ())
		return MEditUnitController::storeAttributes (attributes);
	PTrackViewList* views = nullptr;
	for (int32 i = 0; i < countViews () && !views; i++)
		views = FCast<PTrackViewList> (getView (i));
	if (!views)
		return false;
	PTrackList* first = trackLists->getList (0);
	if (first && first->getView ())
		attributes.setInt ("VerticalScroll", first->getScrollValue ()->getValue ());
	if (views->getTimeScale ())
		attributes.setFloat ("DataZoom", views->getTimeScale ()->getPixelsPerSecond ());
	if (PInspectorInfoView* shown = getInspector ())
		shown->saveSectionStates ();
	// The sections are copied into a fresh set whose reference is handed over with detach.
	// inspectorState itself goes on changing with the view and must not end up inside the stored
	// layout.
	auto state = adoptPtr (new FAttributes);
	inspectorState->storeAttributes (*state);
	attributes.setObject ("InspectorState", state.detach (), true);
	if (trackControlsColumn)
		attributes.setInt ("TrackControlsWidth", trackControlsColumn->getFrame ().getWidth ());
	if (trackLists->countLists () > 1)
		attributes.setInt ("Tracklist Height", getUpperTrackListHeight ());
	attributes.setInt ("Show Inspector", getInspector () ? 1 : 0);
	trackLists->storeAttributes (attributes);
	MEditUnitController::storeAttributes (attributes);
	return true;
}

void PArrangeController::moveColumnSeparator (int32 delta)
{
	// The divider applies its own limits, so a wish that goes too far is cut short there. A zero
	// difference does not touch it.
	if (auto* divider = static_cast<USeparatorView*> (separator.get ()); divider && delta != 0)
		divider->moveWithinLimits (delta);
}

bool PArrangeController::loadAttributes (FAttributes& attributes)
{
	UWindowManager* manager = UWindowManager::existing ();
	if (!manager || !manager->isTransferringState ())
		return MEditUnitController::loadAttributes (attributes);
	// The counterpart of storeAttributes and valid under the same condition. It needs an event
	// view, since sizes and scroll positions are applied to the panes at once and are not kept for
	// later.
	PTrackViewList* views = nullptr;
	for (int32 i = 0; i < countViews () && !views; i++)
		views = FCast<PTrackViewList> (getView (i));
	if (!views)
		return false;
	int32 scroll = 0;
	if (attributes.getInt32 ("VerticalScroll", scroll))
		if (PTrackList* first = trackLists->getList (0); first && first->getView ())
			first->getScrollValue ()->setValue (scroll);
	double zoom = 0.;
	if (attributes.getDouble ("DataZoom", zoom) && views->getTimeScale ())
		views->getTimeScale ()->setPixelsPerSecond (zoom);
	// Only a set: an object of another class stored under the key is not
	// taken (and the reference the look-up adds goes with the holder).
	if (auto held = IPtr<CmObject>::adopt (attributes.getObject ("InspectorState", "FAttributes")))
	{
		// The look-up was made for the class "FAttributes", which is what allows the plain cast.
		// The content is copied into a new set, so the loaded layout can be discarded without
		// taking the inspector's state with it.
		auto* state = static_cast<FAttributes*> (held.get ());
		inspectorState->release ();
		inspectorState = new FAttributes;
		state->storeAttributes (*inspectorState);
		if (PInspectorInfoView* shown = getInspector ())
		{
			shown->setSectionStates (inspectorState);
			shown->restoreSectionStates ();
		}
	}
	int32 columnWidth = 0;
	// Stored sizes are held to what a screen can show before any difference
	// is taken (a damaged file's extreme value would overflow it).
	constexpr int32 kLargestStoredSize = 1 << 16;
	// The divider takes a difference, not a width: a stored 250 with the column at 200 moves it by
	// 50. A stored negative value counts as 0 and gives -200, where the divider's own limits
	// apply.
	if (attributes.getInt32 ("TrackControlsWidth", columnWidth) && trackControlsColumn)
		moveColumnSeparator (std::clamp (columnWidth, 0, kLargestStoredSize) - trackControlsColumn->getFrame ().getWidth ());
	int32 upper = 0;
	if (trackLists->countLists () > 1 && attributes.getInt32 ("Tracklist Height", upper))
	{
		// The first divider of the column and its twin in the event area
		// move together.
		const int32 delta = std::clamp (upper, 0, kLargestStoredSize) - getUpperTrackListHeight ();
		for (size_t i = 0; delta != 0 && i < listSeparators.size () && i < 2; i++)
			if (listSeparators[i])
				static_cast<USeparatorView*> (listSeparators[i].get ())->moveWithinLimits (delta);
	}
	int32 show = 0;
	// Comes after the section states have been read, so an inspector opened by this switch is
	// built with the states of the loaded layout and not with the former ones.
	if (attributes.getInt32 ("Show Inspector", show))
		showInspector->setValueAndNotify (show > 0 ? 1 : 0);
	trackLists->loadAttributes (attributes);
	MEditUnitController::loadAttributes (attributes);
	return true;
}

//------------------------------------------------------------------------
// Values
//------------------------------------------------------------------------
UValue* PArrangeController::makeOwnedValue (UValue*& slot, int32 tag)
{
	// The switch is made at the first request and kept in the caller's slot, so the skin and the
	// tool windows work on the same object however often they ask. The tag is what updateFrom uses
	// to tell these switches apart.
	if (!slot)
	{
		slot = new UIntValue (0, 1);
		slot->setTarget (this, tag, false);
	}
	return slot;
}

// The order of the look-up decides which value a name gets: the controller's own values, the fixed
// names, the info line's values, and at the end the transport, which receives the name as a path.
// A new name that also exists in the transport hides the transport's value for this view.
UValue* PArrangeController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	const std::string key (name);
	if (UValue* own = ownValues->findValue (name))
		return own;
	if (key == "activateButton")
	{
		const bool existed = activateValue != nullptr;
		makeOwnedValue (activateValue, kActivateTag);
		// Set without a notice and only when the button has just been made. A notice would arrive
		// in updateFrom under kActivateTag, which is the request to activate the project, though
		// nobody has pressed anything.
		if (!existed)
			activateValue->setValue (getRoot () && getRoot ()->isCurrentProject () ? 1 : 0);
		return activateValue;
	}
	MTimeEditController* timeEdit = getTimeEditController ();
	if (timeEdit)
	{
		if (key == "showInfoLine")
			return timeEdit->getShowInfo ();
		if (key == "showStatusView")
			return timeEdit->getShowStatus ();
		if (key == "showOverview")
			return timeEdit->getShowOverview ();
		if (key == "autoScrollButton")
			return timeEdit->getAutoScroll ();
		if (key == "snapOnOff")
			return timeEdit->getSnapOnOff ();
		if (key == "snapMode")
			return timeEdit->getSnapper () ? timeEdit->getSnapper ()->getModeValue () : nullptr;
		if (key == "gridType")
			return timeEdit->getTimeScale ()->getSnapValue ();
	}
	if (key == "dataZoom")
	{
		// The first event view with a time scale is enough, because buildTrackLists gives one
		// scale to all the lists it makes.
		for (int32 i = 0; i < countViews (); i++)
			if (auto* views = FCast<PTrackViewList> (getView (i)); views && views->getTimeScale ())
				return views->getTimeScale ()->getZoomValue ();
		return nullptr;
	}
	if (key == "verticalScroll")
	{
		// In a divided project the lower list (id 0) owns the scroll bar value. Undivided there is
		// no such id, and the list of the last view is taken.
		if (PTrackList* lower = trackLists->findList (0))
			return lower->getScrollValue ();
		if (auto* last = FCast<PTrackViewList> (getView (countViews () - 1)))
			return last->getTrackList () ? last->getTrackList ()->getScrollValue () : nullptr;
		return nullptr;
	}
	if (key == "poolButton")
		return makeOwnedValue (poolButton, kPoolButtonTag);
	if (key == "markerButton")
		return makeOwnedValue (markerButton, kMarkerButtonTag);
	if (key == "showInspector")
		return showInspector;
	if (key == "eventColor")
		return getEventColorMenu (static_cast<IController*> (this), getRoot ());
	if (key == "currentcolor")
	{
		if (!getEventColorMenu (static_cast<IController*> (this), getRoot ()))
			return nullptr;
		auto* colours = dynamic_cast<PColorMenuController*> (
		    static_cast<FObject*> (dynamic_cast<CmObject*> (getObject ("PColorMenuController"))));
		return colours ? colours->findValue ("currentcolor") : nullptr;
	}
	// These names are answered with null on purpose at this point; falling through would pass them
	// on to the transport as paths.
	if (key == "tcPresets" || key == "editinplace")
		return nullptr;
	if (key == "searchTracks")
	{
		if (!searchTracks)
		{
			searchTracks = new UStringValue;
			searchTracks->setTarget (new PSelectTrackAutoComplete (trackLists), 0, true);
		}
		return searchTracks;
	}
	if (UValue* info = infoValues->findValue (name))
		return info;
	if (TransportDevice* transport = TransportDevice::instance ())
		return transport->getValueByPath (name);
	return nullptr;
}

FUnknown* PArrangeController::getObject (const char8* name)
{
	if (name && std::string (name) == "transport")
		if (TransportDevice* transport = TransportDevice::instance ())
			return static_cast<FObject*> (transport);
	return MEditUnitController::getObject (name);
}

//------------------------------------------------------------------------
// Notifications
//------------------------------------------------------------------------
void PArrangeController::updateFrom (CmObject* sender, int32 message)
{
	MRoot* root = getRoot ();
	// Remaining time, folder and pre-record concern just the current project, so controllers of
	// other projects skip them. A changed sample rate is compared with each project's own setup,
	// so the warnings of inactive projects have to be worked out again as well.
	if (KpxDeck* deck = KpxDeck::getInstance (); deck && sender == deck)
	{
		if (message == KpxDeck::kRemainingRecordTimeChanged || message == KpxDeck::kRecordFolderChanged ||
		    message == KpxDeck::kPreRecordChanged)
		{
			if (root && root->isCurrentProject ())
				updateInfoLine ();
		}
		else if (message == KpxDeck::kSampleRateChanged)
		{
			updateInfoLine ();
			applyStatusViewRule ();
		}
		return;
	}
	if (document && sender == document)
	{
		if (MTimeEditController* timeEdit = getTimeEditController ())
		{
			// A changed document can alter length, name, author and formats at once, so scale
			// range, overview, title, info line and warnings are all refreshed. The overview is
			// told only while its frame sits in a window. At the end the scales of the open time
			// editors are told too, since they draw by the same setup.
			timeEdit->updateScaleRange ();
			if (UView* frame = timeEdit->getOverviewFrame (); frame && frame->getWindow ())
				if (UView* overview = frame->getFirstChild ())
					overview->updateFrom (sender, message);
		}
		updateWindowTitle ();
		updateInfoLine ();
		applyStatusViewRule ();
		if (UDesktop* desktop = UDesktop::instance ())
			for (int32 i = 0; i < desktop->countWindows (); i++)
				if (auto* edit = FCast<PTimeEditController> (
				        static_cast<FObject*> (dynamic_cast<CmObject*> (desktop->getWindowAt (i)->getController ()))))
					edit->getTimeScale ()->notifyChanged (1);
		return;
	}
	if (TGTransport* transport = TGTransport::current (); transport && sender == static_cast<CmObject*> (transport))
	{
		// While projects are being switched, the system's values may already belong to the other
		// project. They are not copied into this document then.
		MProject* project = MProject::instance ();
		if (document && !(project && project->isSwitching ()))
			document->syncSetupFromSystem ();
		return;
	}
	if (auto* value = FCast<UValue> (sender))
	{
		switch (value->getTag ())
		{
			case kActivateTag:
				// Switching the button off does nothing, since a project stops being active when
				// another one takes over. The test for the current project also ends the circle:
				// activation sets this button again in projectActivated.
				if (value->getValue () != 0 && root && !root->isCurrentProject ())
					if (MProject* project = MProject::instance ())
						project->setActiveRoot (root);
				return;
			case kPoolButtonTag: provideToolWindow (kPoolWindow, value->getValue () ? kShow : kClose); return;
			case kMarkerButtonTag: provideToolWindow (kMarkerWindow, value->getValue () ? kShow : kClose); return;
			case kShowInspectorTag: setInspectorShown (value->getValue () != 0); return;
			case kDivideTrackListTag:
			case kDivideTrackListTag + 1: return;
			default: break;
		}
	}
	MEditUnitController::updateFrom (sender, message);
}

void PArrangeController::applyStatusViewRule ()
{
	MTimeEditController* timeEdit = getTimeEditController ();
	if (!timeEdit)
		return;
	UValue* status = timeEdit->getShowStatus ();
	UValue* formatWarning = infoValues->findValue ("infoRecFileFormatWarning");
	UValue* pullWarning = infoValues->findValue ("infoPullFactorWarning");
	// The rule works one way: it opens a hidden status line as soon as the format or pull warning
	// is set, and it leaves the line open when the warning goes. A line that is already shown gets
	// no second notice.
	if (status->getValue () == 0 &&
	    ((formatWarning && formatWarning->getValue ()) || (pullWarning && pullWarning->getValue ())))
		status->setValueAndNotify (1);
}

void PArrangeController::updateInfoLine ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	// Both helpers look a value up by name at the moment of use. The deck's part and the setup's
	// part are filled separately, so if one of the two is missing its fields keep their former
	// content.
	auto text = [this] (const char8* name) { return FCast<UStringValue> (infoValues->findValue (name)); };
	auto flag = [this] (const char8* name) { return infoValues->findValue (name); };

	String line;
	if (deck)
	{
		const int32 minutes = deck->getRecordTime ().getRemainingMinutes ();
		const bool stale = (deck->getRecordTime ().getFlags () & KpxRecordTime::kRecordTimeStale) != 0;
		bool warning = false;
		formatRecordTime (minutes, stale, line, warning);
		text ("infoRecTime")->setText (line.text16 ());
		flag ("infoRecTimeWarning")->setValue (warning ? 1 : 0);
		if (FNPath* folder = deck->getRecordFolder ())
			text ("infoRecDir")->setText (folder->fullPath ().text16 ());
		flag ("infoPreRecordSeconds")->setValue (shownPreRecordSeconds (deck->getPreRecordSeconds ()));
	}
	if (setup)
	{
		formatRecordFormat (setup->sampleRate, setup->sampleSize, line);
		text ("infoRecFileFormat")->setText (line.text16 ());
		text ("infoFrameRate")->setText (arrangeFrameRateName (setup->frameType));
		line.format ("%g", setup->pullFactor);
		text ("infoPullFactor")->setText (line.text16 ());
		text ("infoPanLaw")->setText (arrangePanLawText (setup->panLaw));
		// The deck compares its state with the project's setup, and a nonzero answer sets the
		// warning. Null is passed for the text as only the answer is wanted; the "GetToolTip"
		// message makes the same checks with a text to fill.
		if (deck)
		{
			flag ("infoRecFileFormatWarning")->setValue (deck->checkSampleRate (true, nullptr, setup->sampleRate) ? 1 : 0);
			flag ("infoPullFactorWarning")->setValue (deck->checkPullFactor (true, nullptr, setup->pullFactor) ? 1 : 0);
		}
	}
}

void PArrangeController::formatRecordTime (int32 minutes, bool stale, String& text, bool& warning)
{
	text = recordTimeText (minutes);
	// Five minutes left set the warning, six do not. A stale figure does not warn, because it says
	// nothing about the present state of the disk.
	warning = !stale && minutes < 6;
}

String PArrangeController::recordTimeText (int32 minutes)
{
	String text;
	// 135 minutes read "2 hours 15 mins" and 5 minutes "0 hours 05 mins". A negative number gives
	// an empty text, as the division would otherwise show a negative time.
	if (minutes >= 0)
		text.formatWide (getTranslatedLiteral ("%d hours %02d mins"), minutes / 60, minutes % 60);
	return text;
}

void PArrangeController::formatRecordFormat (float sampleRate, int32 bits, String& text)
{
	// Three significant digits in a field at least three wide: 44100 gives "44.1 kHz", 192000 "192
	// kHz" and 176400 "176 kHz". 96000 gets a blank in front, as "96" fills only two places.
	text.format ("%3.3g kHz - %d Bit", double (sampleRate / 1000.f), bits);
}

void PArrangeController::projectActivated (IProject2* project)
{
	MRoot* root = getRoot ();
	// The notice goes to the controllers of all projects, so it is checked against this
	// controller's root. The button is then set without a notice, since the activation has already
	// happened.
	if (!root || project != static_cast<IProject2*> (root))
		return;
	if (activateValue)
		activateValue->setValue (1);
	updateInspector ();
	refreshEditors (true);
}

void PArrangeController::projectDeactivated (IProject2* project)
{
	MRoot* root = getRoot ();
	if (!root || project != static_cast<IProject2*> (root))
		return;
	if (activateValue)
		activateValue->setValue (0);
	// The inspector lets go of its track first. The setup is then read back from the system into
	// the document, so that changes made while this project was active are kept with it.
	if (PInspectorInfoView* shown = getInspector ())
		shown->setTrack (nullptr);
	if (document)
		document->syncSetupFromSystem ();
	refreshEditors (false);
	if (UDesktop* desktop = UDesktop::instance ())
	{
		// The windows are gathered first and closed afterwards: closing one changes the desktop's
		// list, and walking it by index at the same time would skip windows. Every marker panel
		// found is closed, whichever project it shows.
		std::vector<UWindow*> markers;
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (FCast<PMarkerPanelController> (
			        static_cast<FObject*> (dynamic_cast<CmObject*> (desktop->getWindowAt (i)->getController ()))))
				markers.push_back (desktop->getWindowAt (i));
		for (UWindow* window : markers)
			window->doClose ();
	}
}

void PArrangeController::refreshEditors (bool activated)
{
	UDesktop* desktop = UDesktop::instance ();
	MRoot* root = getRoot ();
	if (!desktop || !root)
		return;
	TGTransport* transport = TGTransport::current ();
	std::vector<UWindow*> windows;
	for (int32 i = 0; i < desktop->countWindows (); i++)
		windows.push_back (desktop->getWindowAt (i));
	for (UWindow* window : windows)
	{
		auto* edit = FCast<MTimeEditController> (static_cast<FObject*> (dynamic_cast<CmObject*> (window->getController ())));
		// Just the separate editors of this root are touched. The embedded time editor is passed
		// over, as is any window whose controller is not a time editor.
		if (!edit || edit->getRoot () != root || (edit->getFlags () & MTimeEditController::kEmbedded))
			continue;
		PTimeScale* scale = edit->getTimeScale ();
		// An inactive project's scale is suspended, and it resumes at activation. Between the two
		// the editors do not follow the time formats of whichever project is then in front.
		if (!activated)
			scale->suspend ();
		else
		{
			scale->resume ();
			// The format change that happened meanwhile is not taken again.
			if (transport && scale->getTimeDomain ().getType () != transport->getDisplayDomain ().getType ())
				scale->setFlag (PTimeScale::kSkipFormatNotice, true);
		}
		window->invalidate ();
		auto message = adoptPtr (new FMessage (activated ? "Project Activate" : "Project Deactivate"));
		edit->handleMessage (message.get ());
		// The editor's units keep such messages from their viewers: the
		// event areas hear it themselves (they follow the cycle locators
		// while the project is active).
		for (int32 u = 0; u < edit->countUnitControllers (); u++)
			if (GEditUnitController* unit = edit->getUnitController (u))
				for (int32 v = 0; v < unit->countViewers (); v++)
					if (auto* area = FCast<PTrackViewList> (unit->getViewer (v)))
						area->handleMessage (message.get ());
	}
}

void PArrangeController::windowClosing (IWindow* window)
{
	auto* closing = dynamic_cast<UWindow*> (window);
	// The closing window leaves the list, along with entries whose windows are already gone, so
	// the destructor later does not withdraw from a window that has reported its end.
	heardMarkerWindows.erase (std::remove_if (heardMarkerWindows.begin (), heardMarkerWindows.end (),
	                                          [closing] (const GuardPtr<UView>& heard) {
		                                          return !heard || heard.get () == closing;
	                                          }),
	                          heardMarkerWindows.end ());
	IController* controller = closing ? closing->getController () : nullptr;
	if (!controller)
		return;
	MRoot* root = getRoot ();
	if (markerButton && root && root->getMarkerTrack ())
	{
		auto message = adoptPtr (new FMessage ("ModelCompare"));
		// Whether the closing window showed this root's markers is asked of its controller with
		// "ModelCompare"; an answer of 1 releases the button. A marker window of another project
		// leaves it pressed.
		message->setObject ("Model", root->getMarkerTrack (), false);
		if (controller->handleMessage (message.get ()) == 1)
			markerButton->setValue (0);
	}
}

//------------------------------------------------------------------------
// Window title and closing
//------------------------------------------------------------------------
bool PArrangeController::getTitle (String& title)
{
	String application;
	if (UApplication* app = UApplication::getCurrent ())
		application.assign (app->getTitle ());
	if (document)
		if (PAppVersion* version = document->getFileVersion ())
		{
			String running (application);
			String recorded;
			recorded.assign (version->application);
			if (!version->version.isEmpty ())
			{
				recorded.append (u" ");
				recorded.append (version->version);
			}
			// The program named in the file is shown only if it differs from the running one. A
			// file recorded by "Alpha" with version "2.1" and opened in "Beta" is titled "Alpha
			// 2.1 Project - Song"; if it was recorded by "Beta" the running title stays, without
			// the recorded version.
			if (version->application.compare (running) != 0)
				application = recorded;
		}
	MRoot* root = getRoot ();
	const char16* name = root && root->getNodeName () ? root->getNodeName () : u"";
	if (document && !document->author.isEmpty ())
		title.formatWide (getTranslatedLiteral ("%s Project by %s - %s"), application.text16 (),
		                  document->author.text16 (), name);
	else
		title.formatWide (getTranslatedLiteral ("%s Project - %s"), application.text16 (), name);
	return true;
}

void PArrangeController::updateWindowTitle ()
{
	UWindow* window = arrangeOwnWindow (editController);
	String title;
	if (window && getTitle (title))
		window->setTitle (title.text16 ());
}

int32 PArrangeController::askToSave (PArrangement& document)
{
	String question;
	if (FNPath* path = document.getPath ())
		question.formatWide (getTranslatedLiteral ("Do you want to save the project \"%s\"?"),
		                     String (path->getName ()).text16 ());
	else
		question.assign (getTranslatedLiteral ("Do you want to save this project?"));
	// The answer counts the buttons from the left: canClose takes 1 as save, 2 as do not save, and
	// whatever else as cancel. The order of the three texts must therefore stay.
	return ProjectDialogs::current ().ask (question.text16 (), 1, getTranslatedLiteral ("Save"),
	                                       getTranslatedLiteral ("Don't Save"), getTranslatedLiteral ("Cancel"));
}

bool PArrangeController::canClose ()
{
	MRoot* root = getRoot ();
	MProject* project = MProject::instance ();
	if (root && project && !project->canCloseRoot (root))
		return false;
	// Text still being typed in the notepad is taken over before the document is asked for unsaved
	// changes. Later it would come too late: the document could count as unchanged and close
	// without asking.
	takeNotepadText ();
	if (TGTransport* transport = TGTransport::current ())
	{
		// A transport still running (its stop queued after the 5 s wait)
		// would play and record on into a project being closed: the close
		// waits, told. One that stands already (a queue nobody drains, as
		// without a running clock) closes as before.
		transport->stop ();
		if (!transport->waitForCommands () &&
		    (transport->getPlayState () >= TGTransport::kStarted || transport->isRecording ()))
		{
			ProjectDialogs::current ().ask (getTranslatedLiteral ("The transport did not stop in time, so the project "
			                                                      "stays open. Close it again in a moment."),
			                                0, nullptr, nullptr, nullptr);
			return false;
		}
	}
	if (!document || !document->hasUnsavedChanges (false) || PSaveContext::current ().closeWithoutAsking)
		return true;
	const int32 answer = askToSave (*document);
	if (answer == 1)
	{
		PSequencerApplication* app = PSequencerApplication::current ();
		if (!app)
			return false;
		if (!document->getPath ())
		{
			IPtr<FNPath> chosen;
			chosen = IPtr<FNPath>::adopt (UFileSelector::saveFile (getTranslatedLiteral ("Save As"),
			                                                       document->getTitle ().text16 (),
			                                                       app->getDocumentFileType ()));
			// Cancelling the file dialog cancels the close. From here on the result of saving
			// decides, so a project that could not be written stays open.
			if (!chosen)
				return false;
			document->setPath (chosen.get ());
		}
		return app->saveDocument (document, document->getPath ());
	}
	if (answer == 2)
	{
		// The user has given the changes up, so the backups newer than the project file are
		// discarded with them.
		AutoSave::discardNewerBackups (*document);
		return true;
	}
	return false;
}

//------------------------------------------------------------------------
// Messages and commands
//------------------------------------------------------------------------
int32 PArrangeController::forwardToTrackLists (FMessage* message)
{
	// Answers -1 at the first list that refuses, and the lists after it do not hear the message.
	// Otherwise it is 1 if there was at least one list, even if that list answered 0, and 0 for an
	// empty collection.
	if (!trackLists)
		return -1;
	int32 lists = 0;
	for (int32 i = 0; i < trackLists->countLists (); i++, lists++)
		if (trackLists->getList (i)->handleMessage (message) == -1)
			return -1;
	return lists > 0 ? 1 : 0;
}

// An answer of 1 means done or possible, 0 that nobody took the message, and -1 that it is
// refused. A branch that returns without calling the base class ends the message here, so messages
// the base also needs, such as "Selection Changed", are handed on after the controller's own part.
int32 PArrangeController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	MRoot* root = getRoot ();
	MProject* project = MProject::instance ();
	UController* ui = UController::instance ();
	if (message->hasId ("Idle"))
	{
		if (trackLists)
			trackLists->clearTransient ();
		UDesktop* desktop = UDesktop::instance ();
		// A project becomes active by itself when none is and nothing stands in the way: no switch
		// under way, no modal loop and no modal window. The request is posted, not carried out on
		// the spot, so the change of project does not take place in the middle of the idle round.
		if (root && project && !project->getRoot () && !project->isSwitching () && !(ui && ui->isInModalLoop ()) &&
		    !(desktop && desktop->hasModalWindow ()))
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->post (static_cast<CmObject*> (this), new FMessage ("ActivateProject"), true);
		return 1;
	}
	if (message->hasId ("Interpret") || message->hasId ("CanInterpret"))
	{
		auto* action = FCast<GAction> (message->getCmObject ("Action"));
		if (!action)
			return -1;
		return interpretCommand (message, action, message->hasId ("CanInterpret"));
	}
	// Other windows (the marker window) name objects to reveal and select.
	if (message->hasId ("Select Objects"))
		return editSelection (message);
	// The context menu's "Hide Info" and "Show Info" can always be chosen
	// (a menu asks its items before it shows; unanswered, they were grey).
	if (message->hasId ("MenuCanSelect") && (message->getInt ("Tag") == 1000 || message->getInt ("Tag") == 1001))
		return getTimeEditController () ? 1 : -1;
	if (message->hasId ("MenuSelect") && message->hasAttribute ("Tag"))
	{
		const int64 tag = message->getInt ("Tag");
		if (tag == 1000 || tag == 1001)
		{
			// The time editor's value and the line embedded in the main window are two things and
			// both are set. For a project in its own window the second call finds nothing to do.
			if (MTimeEditController* timeEdit = getTimeEditController ())
				timeEdit->getShowInfo ()->setValueAndNotify (tag == 1001 ? 1 : 0);
			showEmbeddedInfoLine (tag == 1001);
			return 1;
		}
		return MEditUnitController::handleControllerMessage (message);
	}
	if (message->hasId ("ContextMenu"))
	{
		const int32 answer = MEditUnitController::handleControllerMessage (message);
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		MTimeEditController* timeEdit = getTimeEditController ();
		if (menu && answer != -1 && timeEdit)
		{
			// The base class has filled the menu by now. The separator is added only below
			// existing items, so a menu that holds nothing else does not begin with a line. The
			// item offers the opposite of the present state, and its tag comes back in
			// "MenuSelect".
			if (menu->countItems () > 0)
				menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			const bool shown = timeEdit->getShowInfo ()->getValue () != 0;
			menu->appendItem (getTranslatedLiteral (shown ? "Hide Info" : "Show Info"), shown ? 1000 : 1001, this);
		}
		return answer;
	}
	if (message->hasId ("Selection Changed"))
	{
		// Only a change in this root that was started by one of the controller's own track lists
		// moves the inspector to another track. Selecting events or working in another project
		// leaves it alone.
		if (root && message->getCmObject ("Model") == root && trackLists->isOwnObject (message->getCmObject ("Initiator")))
			updateInspector ();
		return MEditUnitController::handleControllerMessage (message);
	}
	if (message->hasId ("ModelCompare"))
		return document && message->getCmObject ("Model") == document ? 1 : 0;
	if (message->hasId ("Edit Groups Changed"))
	{
		for (int32 i = 0; i < countViews (); i++)
			if (auto* views = FCast<PTrackViewList> (getView (i)))
				views->handleMessage (message);
		return 1;
	}
	if (message->hasId ("ActivateProject"))
	{
		if (root && project)
			project->setActiveRoot (root);
		return 1;
	}
	if (message->hasId ("SetTrackEditMode"))
		return forwardToTrackLists (message);
	if (message->hasId ("Before Open"))
	{
		if (UWindow* window = arrangeOwnWindow (editController); window && document && document->getPath ())
			window->setRepresentedFile (document->getPath ()->fullPath ().text16 ());
		applyStatusViewRule ();
		return MEditUnitController::handleControllerMessage (message);
	}
	if (message->hasId ("Before Close"))
	{
		if (root)
		{
			// The root is marked as closing and the notification withdrawn first, so changes
			// during the close no longer reach this view. The folder is tidied only if the
			// document's flag says it was created for the project; a folder the user already had
			// is not touched.
			root->markClosing ();
			withdrawProjectNotification ();
			if (document && (document->getDocumentFlags () & PArrangement::kFolderCreated))
				if (FNPath* folder = root->getWorkingDirectoryPath ())
					removeEmptyProjectFolder (folder->fullPath ().text8 ());
		}
		return MEditUnitController::handleControllerMessage (message);
	}
	if (message->hasId ("GetToolTip"))
	{
		auto* control = message->getCmObject ("control");
		// The control asks with a CmString to fill (UControl::getTooltip).
		auto* result = FCast<CmString> (message->getCmObject ("result"));
		KpxDeck* deck = KpxDeck::getInstance ();
		PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
		UValue* format = infoValues->findValue ("infoRecFileFormat");
		UValue* pull = infoValues->findValue ("infoPullFactor");
		auto* asControl = FCast<UControl> (control);
		UValue* shown = asControl ? asControl->getValue () : nullptr;
		// The control is recognised by the value it shows, not by its name, so the tip works
		// wherever the skin places the field. The other fields go on to the base class.
		if (deck && setup && result && shown && (shown == format || shown == pull))
		{
			String tip;
			if (shown == format)
				deck->checkSampleRate (true, &tip, setup->sampleRate);
			else
				deck->checkPullFactor (true, &tip, setup->pullFactor);
			result->assign (tip);
			return 1;
		}
		return MEditUnitController::handleControllerMessage (message);
	}
	return MEditUnitController::handleControllerMessage (message);
}

// With query set, the question is whether the command could run, as for greying a menu item. The
// branches are tried from top to bottom and their order is part of the behaviour: several handlers
// answer 0 to let the next one try. "Edit/Open", for example, goes first to the event editor, then
// to the event area, and at last to the base class.
int32 PArrangeController::interpretCommand (FMessage* message, GAction* action, bool query)
{
	const std::string category (action->getCategory ().text8 ());
	const std::string name (action->getName ().text8 ());
	MRoot* root = getRoot ();
	auto base = [&] { return MEditUnitController::handleControllerMessage (message); };

	if (category == "Preferences" && name == "Audio - Snap to Zero Crossing")
	{
		UValue* snap = getSnapToZeroCrossing ();
		if (!snap)
			return -1;
		if (!query)
			snap->setValueAndNotify (snap->getValue () ? 0 : 1);
		return 1;
	}
	if (name == "Back up Project")
	{
		if (query)
			return 1;
		return backUpProject () ? 1 : -1;
	}
	if (category == "AddTrack")
		return -1;
	// The channel switches of the selected tracks: every track list
	// switches its own rows' channels; possible when any list can.
	if (category == "Edit" && trackLists && PTrackList::isChannelSwitch (name.c_str ()))
	{
		// The best answer wins. Lists answering -1 and 1 give 1, and so do 1 and -1, since a later
		// refusal does not replace a success. If all answer 0, the result is turned into -1: the
		// command is known here, but there is no channel to switch.
		int32 answer = 0;
		for (int32 i = 0; i < trackLists->countLists (); i++)
			if (const int32 own = trackLists->getList (i)->interpretCommand (message, action, query); own > 0 || answer == 0)
				answer = std::max (answer, own) > 0 ? 1 : own;
		return answer != 0 ? answer : -1;
	}
	// "Open" (Return) opens the event editor on the selected takes' tracks;
	// with nothing to open the event area has its say.
	if (category == "Edit" && name == "Open")
		if (const int32 answer = openEventEditor (query); answer > 0)
			return answer;
	// The arrow keys and the nudges reach the event area the user works in.
	if (category == "Edit" || category == "Nudge" || category == "Navigate" ||
	    (category == "Transport" && name == "Locators to Selection"))
		if (const int32 answer = editSelection (message); answer != 0)
			return answer;
	// Reached only when the event area above answered 0, thus for media it does not take itself.
	// insertImportedClips falls back on the same method for the same reason.
	if (category == "Edit" && name == "Insert")
		if (const int32 answer = insertTransfer (action, query); answer != 0)
			return answer;
	if (name == "Edit Inplace")
		return query ? 1 : forwardToTrackLists (message);
	// The lanes of the selected tracks: shown or hidden, or cleaned up
	// (overlapping takes spread over lanes as one undo step). Nothing to do
	// without a selected track.
	if (category == "Project" && (name == "Clean Up Lanes" || name == "Lane Display Type"))
	{
		if (!trackLists || !trackLists->getFirstSelectedTrack ())
			return -1;
		int32 answer = -1;
		for (int32 i = 0; i < trackLists->countLists (); i++)
			if (PTrackList* list = trackLists->getList (i); list && list->getFirstSelected ())
				answer = std::max (answer, list->interpretCommand (message, action, query));
		return answer;
	}
	// Folding: the list of the first selected track opens or closes it (a
	// folder) or gathers the selected tracks into a new folder; folding all
	// folders goes to every list. Nothing to do without a selected track.
	if (category == "Project" && name.rfind ("Folding", 0) == 0)
	{
		if (!trackLists)
			return -1;
		// Two of the folding commands work on the selection. They need a selected track and go
		// only to the list that holds it, which is why the loop stops there; the others go to each
		// list, and the highest answer counts.
		const bool ofSelection = name == "Folding: Toggle Selected Track" || name == "Folding: Tracks To Folder";
		MEvent* first = trackLists->getFirstSelectedTrack ();
		if (ofSelection && !first)
			return -1;
		int32 answer = -1;
		for (int32 i = 0; i < trackLists->countLists (); i++)
			if (PTrackList* list = trackLists->getList (i); list && (!ofSelection || list->findEntry (first)))
			{
				answer = std::max (answer, list->interpretCommand (message, action, query));
				if (ofSelection)
					break;
			}
		return answer;
	}
	// The previous or next track: the list of the first selected track.
	if (category == "Project" && name.rfind ("Select Track:", 0) == 0)
	{
		MEvent* first = trackLists ? trackLists->getFirstSelectedTrack () : nullptr;
		for (int32 i = 0; first && i < trackLists->countLists (); i++)
			if (PTrackList* list = trackLists->getList (i); list && list->findEntry (first))
				return list->interpretCommand (message, action, query);
		return 0;
	}
	if (category == "Project" && name == "Duplicate Tracks")
	{
		// The list of the first selected track copies the selection.
		MEvent* first = trackLists->getFirstSelectedTrack ();
		for (int32 i = 0; first && i < trackLists->countLists (); i++)
			if (PTrackList* list = trackLists->getList (i); list && list->findEntry (first))
				return list->duplicateTracks (action, query);
		return -1;
	}
	if (category == "Project")
	{
		TransportDevice* transport = TransportDevice::instance ();
		const bool setupLocked = transport && transport->isSetupLocked ();
		if (name == "Remove Track")
			return removeSelectedTracks (action, query);
		if (name == "Remove Empty Tracks")
			return removeEmptyTracks (action, query);
		if (name == "Open Pool" || name == "Open Markers" || name == "Open Tempo Track" || name == "Notepad")
		{
			if (!query)
				provideToolWindow (name == "Open Pool"     ? kPoolWindow
				                   : name == "Open Markers" ? kMarkerWindow
				                   : name == "Notepad"      ? kNotepadWindow
				                                            : kTempoWindow,
				                   kToggle);
			return 1;
		}
		if (name == "Open Event Editor")
			return openEventEditor (query);
		if (name == "Divide Track List")
		{
			if (!query)
				if (UValue* divide = ownValues->findValueByTag (kDivideTrackListTag))
					divide->setValueAndNotify (divide->getValue () ? 0 : 1);
			return 1;
		}
		if (name == "Set Timecode" || name == "Setup")
		{
			// Neither while the setup is locked, nor while a take records:
			// a new rate or start under a running take would leave its
			// files at odds with the project they are written for.
			TGTransport* clock = TGTransport::current ();
			if (setupLocked || (clock && clock->isRecording ()))
				return -1;
			if (query)
				return 1;
			if (document)
			{
				if (name == "Setup")
				{
					// The setup is brought up to date from the system first, so the dialog opens
					// with the values in force and does not write older ones back.
					document->syncSetupFromSystem ();
					openProjectSetupDialog (document, "ArrangementSetupDialog");
				}
				else
					PArrangeSetTimecodeDialog::run (document);
			}
			return 1;
		}
		return base ();
	}
	if (category == "Editors")
	{
		if (name == "Show/Hide Inspector")
		{
			if (!query)
				showInspector->setValueAndNotify (showInspector->getValue () < 1 ? showInspector->getMax () : 0);
			return 1;
		}
		return base ();
	}
	if (category == "File")
	{
		if (name == "Export Notepad Data")
			return exportNotepadData (query);
		if (name == "Save" || name == "Save New Version" || name == "Save As")
			takeNotepadText (); // then on: the application saves
		if (name == "Import Audio File")
		{
			// The pool's audio import dialog; the clips it brought in go
			// onto the selected track.
			if (query)
				return 1;
			MRoot* root = document ? document->getRoot () : nullptr;
			auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
			std::vector<IPtr<PMediaDescriptor>> added;
			if (pool && pool->importAudioDialog (added))
			{
				CmArray clips (0, 10); // borrows: the pool keeps them
				// The dialog may bring in other kinds of media too; only audio clips are passed on
				// for insertion. If none is among them, the tracks stay as they are.
				for (auto& medium : added)
					if (auto* clip = FCast<PAudioClip> (medium.get ()))
						clips.add (clip);
				if (clips.count () > 0)
					insertImportedClips (clips, true);
			}
			return 1;
		}
		return base ();
	}
	if (category == "Audio" && name == "Find Selected in Pool")
	{
		CmArray clips;
		for (int32 i = 0; i < countViews (); i++)
			if (auto* views = FCast<PTrackViewList> (getView (i)))
				views->collectSelectedObjects (clips);
		bool any = false;
		for (int32 i = 0; i < clips.count () && !any; i++)
			any = clips.at (i) && clips.at (i)->getClassInfo () && std::string (clips.at (i)->getClassName ()).find ("Audio") != std::string::npos;
		if (query)
			return any ? 1 : -1;
		if (any)
			provideToolWindow (kPoolWindow, kShow);
		return 1;
	}
	// The audio edits of the event area: its time view hands them to the
	// edit methods of its current track.
	if (category == "Audio" || category == "Quantize Category" || (category == "Edit" && name == "Simple Bounce"))
	{
		// The view the user works in comes first; if the current view is not an event view, the
		// first event view stands in. An answer of 0 lets the command go on to the branches below.
		PTrackViewList* views = FCast<PTrackViewList> (getCurrentView ());
		for (int32 i = 0; i < countViews () && !views; i++)
			views = FCast<PTrackViewList> (getView (i));
		if (views)
			if (const int32 answer = views->handleMessage (message); answer != 0)
				return answer;
	}
	if (category == "Tool" && name == "Toggle Range Selection")
	{
		if (query)
			return 0;
		GTool* current = getCurrentTool ();
		// Works only while the range tool is the current tool. The mode is set on the edit
		// controller, which serves all views, so one call is enough and the loop ends after it.
		if (auto* range = FCast<PRangeSelectTool> (current); range && editController)
			for (int32 i = 0; i < countViews (); i++)
				if (FCast<PTrackViewList> (getView (i)))
				{
					editController->setToolMode (range, range->getMode () == 0 ? 1 : 0);
					break;
				}
		return 1;
	}
	if (category == "Zoom")
	{
		// Zooming acts on the list that holds the first selected track, or on the first list
		// without a selection. What the list does not answer goes to the base class.
		PTrackList* target = nullptr;
		if (MEvent* track = trackLists->getFirstSelectedTrack ())
			for (int32 i = 0; i < trackLists->countLists () && !target; i++)
				if (trackLists->getList (i)->findEntry (track))
					target = trackLists->getList (i);
		if (!target)
			target = trackLists->getList (0);
		const int32 answer = target ? target->handleMessage (message) : 0;
		return answer != 0 ? answer : base ();
	}
	// The event area's own transport commands ("Locate Next Event",
	// "Locate Previous Event": its time views know the event edges) come
	// before the unit's; the others go on to the transport.
	if (category == "Transport" && (name == "Locate Next Event" || name == "Locate Previous Event"))
		if (const int32 answer = editSelection (message); answer != 0)
			return answer;
	if (category == "Transport" && name == "Goto End")
	{
		if (!query && root)
			if (TGTransport* transport = TGTransport::current ())
				transport->locate (TTime (TTimeDomain::kSeconds, 1.0, root->getContentEnd ()));
		return 1;
	}
	if (category == "Inspector")
		return getInspector () ? getInspector ()->handleMessage (message) : 0;
	return base ();
}

// Carries out a mode on a window that already exists; kProvide hands it back as it is. The return
// value is null once the window has been closed, and the caller must not use its old pointer then.
UWindow* PArrangeController::showToolWindow (UWindow* window, int32 mode, UValue* button)
{
	if (mode == kProvide)
		return window;
	UDesktop* desktop = UDesktop::instance ();
	// A toggle closes a document window only if it is in front; one lying behind others is brought
	// forward instead. A floating window lies above the rest anyway, so being shown is enough for
	// it to be closed.
	const bool front = desktop && desktop->findWindowByType (UWindow::kDocumentWindow) == window;
	// A window its close box hid (a window of one base view only hides) is
	// not open: a toggle shows it again rather than closing what nobody sees.
	const bool shown = window->isShown ();
	if (mode == kClose ||
	    (mode == kToggle && shown && (front || window->getWindowType () == UWindow::kFloatingWindow)))
	{
		// The button is set without a notice. With one, updateFrom would call provideToolWindow
		// with kClose for the window that is being closed here.
		if (button)
			button->setValue (0);
		window->doClose ();
		return nullptr;
	}
	if (!shown)
		window->open ();
	if (desktop)
		desktop->bringToFront (window);
	if (button)
		button->setValue (1);
	return window;
}

UWindow* PArrangeController::provideToolWindow (int32 kind, int32 mode)
{
	MRoot* root = getRoot ();
	UDesktop* desktop = UDesktop::instance ();
	if (!root)
		return nullptr;
	UWindow* made = nullptr;
	if (kind == kPoolWindow)
		return nullptr; // the pool makes no window of its own in this program
	if (kind == kMarkerWindow)
	{
		MEvent* markers = root->getMarkerTrack ();
		if (!markers)
			return nullptr;
		// The window is found by the object it shows, so there is one marker window for each
		// marker track. If it is open, or just hidden, it is used again and not built a second
		// time.
		if (UWindow* open = desktop ? desktop->findWindowByModel ("UWindow", static_cast<FObject*> (markers)) : nullptr)
			return showToolWindow (open, mode, makeOwnedValue (markerButton, kMarkerButtonTag));
		if (mode == kClose)
			return nullptr;
		MTimeEditController* timeEdit = getTimeEditController ();
		auto panel = adoptPtr (new PMarkerPanelController (markers, timeEdit ? timeEdit->getTimeScale () : nullptr));
		made = panel->openWindow ();
		if (made)
			makeOwnedValue (markerButton, kMarkerButtonTag)->setValue (1);
	}
	else if (kind == kNotepadWindow)
	{
		// The second argument asks for the buffer to be created if the project has no notes yet.
		// Saving and exporting pass false instead and so do not give every object an empty
		// notepad.
		UTextEditorBuffer* buffer = getNotepadBuffer (root, true);
		if (UWindow* open = desktop ? desktop->findWindowByModel ("UTextEditorPanel", static_cast<FObject*> (buffer)) : nullptr)
		{
			if (mode == kProvide)
				return open;
			return showToolWindow (open, mode, nullptr);
		}
		if (mode == kClose)
			return nullptr;
		auto* notepad = new UTextEditorPanel (URect (100, 100, 300, 300), getTranslatedLiteral ("Notepad"), buffer,
		                                      UTextEditorView::kWordWrap | UTextEditorView::kSyncOnDetach);
		// Empty, it says whose notes it holds: a bare text area told nothing.
		if (UTextEditorView* editor = notepad->getEditor ())
			editor->setString (UTextEditorView::kEmptyHintAttribute,
			                   getTranslatedLiteral ("The project's notes: type here. They are saved with the project."));
		made = notepad;
	}
	else
		return nullptr;

	UWindow* own = arrangeOwnWindow (editController);
	// Without a project window there is nothing to attach the new one to. It is released again,
	// and the marker button, which was set when the panel was made, goes back to 0.
	if (!made || !own)
	{
		if (made)
			made->release ();
		if (kind == kMarkerWindow && markerButton)
			markerButton->setValue (0);
		return nullptr;
	}
	if (kind == kMarkerWindow)
	{
		// The notice lets windowClosing release the button when the user closes the window. The
		// window is also remembered, as the destructor has to take the notice back from those
		// still open.
		made->addCloseNotification (static_cast<ICloseWindowNotification*> (this));
		heardMarkerWindows.erase (std::remove_if (heardMarkerWindows.begin (), heardMarkerWindows.end (),
		                                          [] (const GuardPtr<UView>& heard) { return !heard; }),
		                          heardMarkerWindows.end ());
		heardMarkerWindows.emplace_back (made);
	}
	own->addChildWindow (made);
	// The creation reference becomes the open window's own: closing gives it
	// up. A window provided without opening (a layout restores and opens it)
	// keeps it until then.
	if (mode != kProvide)
	{
		// First at the design's place (100, 100), unless that covers the
		// main window's transport bar and tool rows; a place the user left
		// the window at comes back over it as it opens.
		if (desktop)
		{
			Rect first (made->getFrame ());
			if (desktop->placeBelowToolRows (first))
				made->setPosition (UPoint (first.left, first.top));
		}
		made->open ();
		// Placed once open: the place asked before is the platform's first.
		if (kind == kNotepadWindow)
			placeClearOfShownWindows (made);
	}
	return made;
}

int32 PArrangeController::removeSelectedTracks (GAction* action, bool query)
{
	TGTransport* transport = TGTransport::current ();
	if (transport && transport->isRecording ())
		return -1;
	MRoot* root = getRoot ();
	if (!root)
		return -1;
	std::vector<MEvent*> candidates;
	MEvent* selectAfter = nullptr;
	MEvent* lastUnselected = nullptr;
	for (int32 i = 0; i < trackLists->countEntries (); i++)
	{
		MEvent* track = trackLists->getEntry (i)->getTrack ();
		if (!track)
			continue;
		if (!track->isSelected () || track->isLocked ())
		{
			// Remembers the nearest unselected track above the first one removed. For A, B, C, D
			// with B and C selected this is A, which gets the selection afterwards; D no longer
			// counts because candidates is filled by then. If the very first track is removed
			// there is none, and the inspector is emptied instead.
			if (!track->isSelected () && candidates.empty ())
				lastUnselected = track;
			continue;
		}
		// One selected, unlocked track is enough for a yes. A query leaves here before any
		// selection or track has been changed.
		if (query)
			return 1;
		if (candidates.empty ())
			selectAfter = lastUnselected;
		candidates.push_back (track);
	}
	if (candidates.empty ())
		return -1;
	// A track whose folder is removed with it only loses its selection.
	std::vector<MEvent*> inside;
	// If folder F and track T inside it are both selected, T is gathered here. Removing F takes T
	// along, so a removal of its own would ask for the same track twice.
	for (MEvent* track : candidates)
		if (auto* folder = FCast<MTrackEvent> (track); folder && folder->isFolderTrack ())
		{
			std::vector<MEvent*> below;
			collectTracksBelow (track->getChildNode (), below);
			inside.insert (inside.end (), below.begin (), below.end ());
		}
	auto insideRemoved = [&inside] (MEvent* track) {
		return std::find (inside.begin (), inside.end (), track) != inside.end ();
	};
	MCommandPreparer preparer (root);
	for (MEvent* track : candidates)
	{
		track->setSelected (false);
		if (!insideRemoved (track))
			preparer.removeTrack (track);
	}
	if (selectAfter)
		trackLists->selectTrack (selectAfter, true);
	else if (PInspectorInfoView* shown = getInspector ())
		shown->setTrack (nullptr);
	// The removals gathered in the preparer are carried out together and form one undo step. The
	// lists are updated after this, since the rows still show the old tracks until then.
	preparer.commitWithAction (action, getTranslatedLiteral ("Remove Selected Tracks"));
	trackLists->updateAll ();
	return 1;
}

int32 PArrangeController::removeEmptyTracks (GAction* action, bool query)
{
	TGTransport* transport = TGTransport::current ();
	if (transport && transport->isRecording ())
		return -1;
	// The command counts as possible whenever no take is recording; whether there is an empty
	// track at all is found out only when it runs.
	if (query)
		return 1;
	MRoot* root = getRoot ();
	if (!root)
		return -1;
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	MCommandPreparer preparer (root);
	for (MEvent* track : tracks)
	{
		auto* asTrack = FCast<MTrackEvent> (track);
		MDataNode* content = track->getChildNode ();
		// Only real tracks lying directly in a track list are considered. A track without a
		// content node counts as empty like one whose node has no children; a folder that still
		// holds tracks has children and stays.
		if (!asTrack || !FCast<MTrackList> (track->getParentNode ()))
			continue;
		if (content && content->countChildren () > 0)
			continue;
		track->setSelected (false);
		preparer.removeTrack (track);
	}
	preparer.commitWithAction (action, getTranslatedLiteral ("Remove Empty Tracks"));
	trackLists->updateAll ();
	return 1;
}

int32 PArrangeController::editSelection (FMessage* message)
{
	// The commands of the event area the user works in: its own routing
	// (selection, copy and paste, range edits, stacking, the edit unit).
	PTrackViewList* views = FCast<PTrackViewList> (getCurrentView ());
	for (int32 i = 0; i < countViews () && !views; i++)
		views = FCast<PTrackViewList> (getView (i));
	if (!views)
		return 0;
	const int32 answer = views->handleMessage (message);
	// The event views also answer 2, which is passed on as 1, because the callers here know just
	// 1, 0 and -1. A refusal stays -1, and 0 lets interpretCommand try its next branch.
	return answer == 2 ? 1 : answer;
}

void PArrangeController::insertImportedClips (CmContainer& clips, bool selectedTrack)
{
	PTrackViewList* target = FCast<PTrackViewList> (getCurrentView ());
	for (int32 i = 0; i < countViews () && !target; i++)
		target = FCast<PTrackViewList> (getView (i));
	if (!target)
		return;
	// The clips are dressed up as an "Insert" command, one record per clip, so an import takes the
	// same way as a transfer from elsewhere. sharePtr gives each record a reference of its own, as
	// the container passed in may merely borrow the clips.
	auto matrix = adoptPtr (new MTransferMatrix);
	for (int32 i = 0; i < clips.count (); i++)
	{
		MTransferEvent record;
		record.index = -1;
		record.object = sharePtr<FUnknown> (static_cast<FObject*> (clips.at (i)));
		matrix->addEvent (record);
	}
	auto action = adoptPtr (new GAction ("Edit", "Insert"));
	// The transfer is attached to the action as well as to the message: the event view receives
	// the message, while insertTransfer gets the action alone and has to find it there.
	action->setObjectAttribute ("Transfer", matrix.get (), false);
	if (selectedTrack)
		action->setIntAttribute ("SelectedTrack", 1);
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	message->setObject ("Transfer", matrix.get (), false);
	// Media without transfer tracks is not the event area's: the window
	// inserts them (on the selected track, as one step).
	if (target->handleMessage (message.get ()) == 0)
		insertTransfer (action.get (), false);
}

bool PArrangeController::backUpProject ()
{
	return backUpHook () && backUpHook () (*this);
}

// Answers true only if the text in the open view differs from the stored one. An attached view is
// needed; without one the buffer already holds the latest text.
bool PArrangeController::takeNotepadText ()
{
	MRoot* root = getRoot ();
	UTextEditorBuffer* buffer = root ? getNotepadBuffer (root, false) : nullptr;
	if (!buffer || !buffer->getView ())
		return false;
	// Text and form are copied before the view is read, as that overwrites the buffer. The
	// comparison afterwards keeps a notepad that was merely opened from marking the project as
	// changed, which would bring up the save question at closing.
	const bool wide = buffer->isWide ();
	const std::u16string text16 = buffer->getText16 ();
	const std::string bytes = buffer->getBytes ();
	buffer->takeTextFromView ();
	if (buffer->isWide () == wide && buffer->getText16 () == text16 && buffer->getBytes () == bytes)
		return false;
	if (document)
		document->setModified ();
	return true;
}

int32 PArrangeController::exportNotepadData (bool query)
{
	/** The objects whose notepad has a letter or digit; the notepad is read,
	 * never created. */
	class MEventNotesFilter : public MEventFilter
	{
	public:
		MEventNotesFilter () = default;
		~MEventNotesFilter () override = default;
		bool accept (MEvent* event) const override { return arrangeHasNotes (getNotepadBuffer (event, false)); }
	};

	// A query is always answered with 1; whether there are notes is found out only when the export
	// runs. After that, 0 means written or cancelled in the file dialog, and -1 no project, no
	// notes or a failed write.
	if (query)
		return 1;
	MRoot* root = getRoot ();
	if (!root)
		return -1;
	const MEventNotesFilter withNotes;
	std::vector<MEvent*> objects;
	// The project's own notes come first. The tracks are gathered separately, since
	// collectRootTracks fills in tracks and the root has a notepad of its own.
	if (withNotes.accept (root))
		objects.push_back (root);
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	for (MEvent* track : tracks)
		if (withNotes.accept (track))
			objects.push_back (track);
	if (objects.empty ())
	{
		ProjectDialogs::current ().ask (getTranslatedLiteral ("This project does not contain any notepad data."), 0,
		                                nullptr, nullptr, nullptr);
		return -1;
	}
	String proposed (root->getNodeName () ? root->getNodeName () : u"");
	proposed.append (u" notes");
	static const FFileType textType (u"Text File", u"TEXT", u"txt", nullptr, u"text/plain");
	IPtr<FNPath> path;
	path = IPtr<FNPath>::adopt (
	    UFileSelector::saveFile (getTranslatedLiteral ("Export Notepad Data"), proposed.text16 (), textType));
	if (!path)
		return 0;

	const std::string rule = std::string (60, '-') + "\r";
	// The text starts with the UTF-8 byte order mark, so that programs opening the file recognise
	// the encoding. Lines end with a carriage return alone throughout.
	std::string bytes ("\xEF\xBB\xBF");
	bytes += rule;
	bytes += "Notes - ";
	arrangeAppendUtf8 (bytes, root->getNodeName ());
	bytes += "\r";
	bytes += rule;
	for (MEvent* object : objects)
	{
		bytes += "\r";
		// The project's notes stand directly below the heading, which already names it; a track's
		// notes get the track's name and a rule of their own.
		if (object != root)
		{
			bytes += "\r";
			arrangeAppendUtf8 (bytes, object->getNodeName ());
			bytes += ":\r";
			bytes += rule;
		}
		// The buffer needs no null test: the filter accepted the object, and arrangeHasNotes
		// answers false without a buffer.
		UTextEditorBuffer* buffer = getNotepadBuffer (object, false);
		if (buffer->isWide ())
			arrangeAppendUtf8 (bytes, buffer->getText16 ().c_str ());
		else
			bytes += buffer->getBytes ();
		bytes += "\r\r";
	}
	std::FILE* file = std::fopen (path->fullPath ().text8 (), "wb");
	const bool written = file && std::fwrite (bytes.data (), 1, bytes.size (), file) == bytes.size ();
	// Kept at once, since fclose and the calls after it may change errno before the message is
	// made. A file that could not be opened takes the same path, because written is then false
	// without a write being tried.
	const int error = errno;
	if (file && std::fclose (file) != 0)
		return -1;
	if (!written)
	{
		String text (std::strerror (error));
		if (!text.isEmpty ())
			ProjectDialogs::current ().ask (text.text16 (), 0, nullptr, nullptr, nullptr);
		return -1;
	}
	if (notepadOpener ())
		notepadOpener () (*path);
	return 0;
}

// Removes what is empty and nothing else: a folder containing a file stays, and with it the
// folders above. The calls that can fail are given an error_code, so a missing right leaves a
// folder standing instead of throwing while the project closes.
void PArrangeController::removeEmptyProjectFolder (const char8* folder)
{
	namespace fs = std::filesystem;
	std::error_code error;
	const fs::path root (folder ? folder : "");
	if (root.empty () || !fs::is_directory (root, error))
		return;
	// Deepest first: a folder emptied by removing its children goes too.
	std::vector<fs::path> folders;
	// The folders are listed first and removed later, because deleting entries during the walk
	// would leave open what the iterator still finds. Links to folders are left out, so nothing
	// outside the project folder is touched.
	for (fs::recursive_directory_iterator it (root, error), end; !error && it != end; it.increment (error))
		if (it->is_directory (error) && !it->is_symlink (error))
			folders.push_back (it->path ());
	// Depth is the number of path parts: /p/a/b has four and comes before /p/a with three. When
	// /p/a has its turn, b may already be gone and the folder empty.
	std::sort (folders.begin (), folders.end (), [] (const fs::path& a, const fs::path& b) {
		return std::distance (a.begin (), a.end ()) > std::distance (b.begin (), b.end ());
	});
	for (const fs::path& sub : folders)
		if (fs::is_empty (sub, error))
			fs::remove (sub, error);
	// Our own lock of the folder (held until the project has closed) puts
	// nothing into it: it goes with the folder. Another instance's can stand
	// there only while we hold none.
	const fs::path lock = root / ProjectFolderLock::kFileName;
	if (ProjectFolderLock::countHolds (root.string ()) > 0 && fs::is_regular_file (fs::symlink_status (lock, error)))
	{
		fs::directory_iterator entries (root, error);
		// The lock goes only if it is the single entry. The name is compared before std::next: a
		// directory_iterator is an input iterator, and moving a copy on may move the original too.
		if (!error && entries != fs::directory_iterator () && entries->path ().filename () == lock.filename () &&
		    std::next (entries) == fs::directory_iterator ())
			fs::remove (lock, error);
	}
	if (fs::is_empty (root, error))
		fs::remove (root, error);
}

//------------------------------------------------------------------------
// Opening and finding the window
//------------------------------------------------------------------------
PArrangeController* PArrangeController::findArrangeController (CmObject* object)
{
	// Without an object the active project is meant; an object that is not an MRoot gives null.
	// The window showing the document is searched first, through the unit controllers of its
	// editor, which end with the first null. The list of living controllers follows as the second
	// way.
	MRoot* root = nullptr;
	if (!object)
		root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	else
		root = FCast<MRoot> (object);
	if (!root || !root->getDocument ())
		return nullptr;
	UDesktop* desktop = UDesktop::instance ();
	auto* model = dynamic_cast<CmObject*> (root->getDocument ());
	UWindow* window = desktop && model ? desktop->findWindowByModel ("UWindow", static_cast<FObject*> (model)) : nullptr;
	GEditController* edit = window ? GEditController::toEditController (window->getController ()) : nullptr;
	for (int32 i = 0; edit && edit->getUnitController (i); i++)
		if (auto* arrange = FCast<PArrangeController> (edit->getUnitController (i)))
			return arrange;
	// A project view embedded in another window (the live program's main
	// window) is found by its root.
	for (PArrangeController* arrange : livingArrangeControllers ())
		if (arrange->getRoot () == root)
			return arrange;
	return nullptr;
}

// Registered as the function that creates the project's window, which is why it has this general
// signature. An object that is not a PArrangement, or has no root, gives null.
CmObject* PArrangeController::openProjectWindow (CmObject* object, void* data)
{
	auto* document = FCast<PArrangement> (object);
	MRoot* root = document ? document->getRoot () : nullptr;
	if (!root)
		return nullptr;
	auto context = adoptPtr (new MEditContext (root));
	auto edit = adoptPtr (new MTimeEditController (root));
	// As the live main window's project view: the time reaches as far as
	// the project goes, not over the setup's hours of empty time.
	edit->setFlag (MTimeEditController::kFollowsProject, true);
	edit->getTimeScale ()->setPixelOffset (arrangeDefine ("project.timescale.offset", 6));
	auto arrange = adoptPtr (new PArrangeController (context.get ()));
	// The unit joins the time editor before any view is built, because the editor is the
	// controller of the template below and has to offer the project view by then.
	edit->addUnitController (arrange.get ());

	UDesktop* desktop = UDesktop::instance ();
	URect area = desktop ? URect (desktop->getDefaultWindowArea ()) : URect (0, 0, 1024, 768);
	// Without a desktop, or with an empty default area, the window falls back to 1024 by 768, so
	// it does not open without a size.
	if (area.isEmpty ())
		area = URect (0, 0, 1024, 768);
	UWindow* window = nullptr;
	// A skin with a "ProjectWindow" template determines the content. Setting the window on the
	// editor and calling windowBuilt is then done by hand; without the template the editor builds
	// the whole window itself.
	if (UBaseView* content = UIWizard::current ().createTemplateView ("ProjectWindow", static_cast<IController*> (edit.get ())))
	{
		window = new UDocWindow (area, UWindow::kWindowStyle, nullptr);
		content->setFrame (URect (0, 0, area.getWidth (), area.getHeight ()), false);
		content->setSizeMode (UView::kSizeModeMask);
		window->addView (content);
		window->setController (static_cast<IController*> (edit.get ()));
		edit->setWindow (window);
		edit->windowBuilt (window);
	}
	else
		window = edit->buildDocumentWindow (area);
	if (!window)
		return nullptr;
	UColor back;
	if (arrangeNamedColor ("deviceWindowBack", back))
		window->setBackground (UBrush (back));
	if (desktop)
		desktop->setMainWindow (window);
	window->open ();
	if (document->getPath ())
		window->setRepresentedFile (document->getPath ()->fullPath ().text16 ());
	arrange->updateWindowTitle ();
	return window;
}

//------------------------------------------------------------------------
// Start-up: the project window's creation function and its settings
//------------------------------------------------------------------------
namespace
{

// The marker track's own requests for its window (the track header's
// "List", the transport's marker window switch) open the window the
// project window's "Markers..." opens: without an opener they did nothing.
void openMarkerWindowOfTrack (MMarkerTrackEvent* track, FUnknown*)
{
	// Goes from the track to its owner and from there to the root; if a link is missing nothing
	// happens. kShow is used so that a repeated request brings the window forward and does not
	// close it.
	MRootLink* owner = track ? track->getNodeOwner () : nullptr;
	auto* root = owner ? FCast<MRoot> (owner->getRootEvent ()) : nullptr;
	if (PArrangeController* arrange = root ? PArrangeController::findArrangeController (root) : nullptr)
		arrange->provideToolWindow (PArrangeController::kMarkerWindow, PArrangeController::kShow);
}

} // namespace

// Can be called more than once: the window is registered only if the registry has none, and the
// defaults are set only where the user has no value yet. Changing a default here therefore does
// not affect settings that are already stored.
bool PArrangeController::registerProjectWindow ()
{
	setMarkerWindowOpener (&openMarkerWindowOfTrack);
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
		if (!registry->hasView ("PArrangement", "ProjectWindow"))
			registry->registerView ("PArrangement", "ProjectWindow", &PArrangeController::openProjectWindow);
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
	{
		group->setIntIfAbsent ("Show Info", 1);
		group->setIntIfAbsent ("Show Inspector", 1);
		group->setIntIfAbsent ("Snap State", 1);
		group->setIntIfAbsent ("Auto Scroll OnOff", 1);
		group->setIntIfAbsent ("Manipulate Suspends AutoScroll", 1);
		group->setIntIfAbsent ("Snap Mode", 0);
		group->setFloatIfAbsent ("Window Zoom Factor", 1.0 / 15.0);
		group->setIntIfAbsent ("Speaker Arr", 1);
		group->setIntIfAbsent ("Multi TrackType", 1);
		// The time scale's snap rows are read from this group when the
		// window opens: without them the nudge keys moved by the first row
		// (1 ms in a seconds display, a fraction of a pixel) instead of the
		// default step (1000 ms).
		PTimeScaleSnapValue::registerDefaults (*group);
	}
	return true;
}

ONE_TIME_STARTUP (registerArrangeControllerHook, "PArrangeController", 75)
{
	return PArrangeController::registerProjectWindow ();
}

//------------------------------------------------------------------------
// The event editor
//------------------------------------------------------------------------
int32 PArrangeController::openEventEditor (bool query)
{
	MRoot* root = getRoot ();
	if (!root || !trackLists)
		return 0;
	// The tracks of the selected events, else the selected tracks, in order.
	std::vector<IPtr<MEditContext>> held;
	auto take = [&] (MEvent* track) {
		// Each track is taken once. Two selected events on the same track lead to one context,
		// otherwise the editor would be opened with that track listed twice.
		if (!track || std::any_of (held.begin (), held.end (), [&] (auto& c) { return c->getContainer () == track; }))
			return;
		if (auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, true)))
			held.push_back (context);
	};
	for (int32 l = 0; l < trackLists->countLists (); l++)
		if (auto* view = FCast<PTrackViewList> (trackLists->getList (l)->getView ()))
		{
			// The selected events are gathered list by list, so a divided project contributes from
			// both parts. If a context names no track event, its container is used in its place.
			MEditCandidateList candidates (0, 50);
			if (GSelection* selection = view->getSelection ())
				view->collectEventsInRange (candidates, selection);
			for (int32 i = 0; i < candidates.count (); i++)
				if (MEditContext* context = candidates.getContext (i))
					take (context->getTrackEvent () ? context->getTrackEvent () : context->getContainer ());
		}
	// Selected tracks count only when no selected event has led to a track, so an event selection
	// takes precedence. Tracks without a content node are passed over.
	if (held.empty ())
		for (int32 l = 0; l < trackLists->countLists (); l++)
		{
			PTrackList* list = trackLists->getList (l);
			for (int32 i = 0; i < list->countEntries (); i++)
				if (PTrackListEntry* entry = list->getEntry (i); entry && entry->isSelected () && entry->getTrack () &&
				                                                entry->getTrack ()->getChildNode ())
					take (entry->getTrack ());
		}
	if (query)
		return held.empty () ? 0 : 1;
	// The editor is given bare pointers; held keeps the contexts alive until the call is over. The
	// leading :: reaches the function outside the class, since the plain name would mean this
	// method.
	std::vector<MEditContext*> contexts;
	for (auto& context : held)
		contexts.push_back (context.get ());
	// Through the editor registry: an open event editor on these tracks comes forward.
	return ::openEventEditor (root, contexts) ? 1 : 0;
}
