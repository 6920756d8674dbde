// The track mixer window and its strips. From left to right: the control
// strip (the skin's "TrackMixerControlStrip", its controller the
// PTrackMixerControlStrip that owns the window's named values and binds them
// to "Mixer" commands) and the scrolling row of channel strips, one
// PTrackMixerChannelStrip per channel of the track mixer that passes the
// window's filter. A channel strip stacks the channel's own section views
// (routing, the extended section of its view type, the fader section) around
// the skin's menu strip ("KPXChannelMenuStrip", narrow
// "KPXChannelMenuStripSmall"); its width, view type and can-hide flag are
// kept in the window's attribute set. The window keeps its layout there too
// (filter bits, extended mode, scroll position), restores it after project
// switches and presets, answers the track mixer's commands and context menu,
// and lets the arrow keys walk the selection and change the volume.
//
// Main thread.
#pragma once

#include "components/fattributevalue.h"
#include "editors/mixerstrip/pchannelstrip.h"
#include "editors/mixer/pmixerwindow.h"
#include "ui/controllers/icontroller.h"
#include "ui/menus/umenuvalue.h"
#include "values/uintvalue.h"

#include <chrono>
#include <limits>
#include <memory>
#include <vector>

class PMixerChannel;
class PTrackMixerAttributesSet;
class PTrackMixerChannelFilter;
class PTrackMixerControlStrip;
class PTrackMixerDevice;
class UCommandContainer;
class UPresetListValue;
class UStringListValue;
class UValueContainer;
struct PTrackMixerUpdateTicket;

/** The window's extended mode: 0 "Normal", 1 "Expanded", 2 "Expanded +
 * Show I/O", 3 "Show I/O". */
class UExtendedValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UExtendedValue, UIntValue)
	UExtendedValue (int32 min = 0, int32 max = 0) : UIntValue (min, max) {}
	UExtendedValue (const UExtendedValue& other) = default;
	void toString (String& text) override;
};

/** One strip's menu, built each time it opens: the channel's view types
 * (tags 0 ..), a separator and "Can Hide" (tag 'hide'), the current ones
 * checked. Its value is the chosen tag (the strip applies it). */
class PTrackMixerChannelMenu : public UMenuValue
{
public:
	DECLARE_CMCLASS (PTrackMixerChannelMenu, UMenuValue)

	static constexpr int32 kCanHideTag = 0x68696465; // 'hide'

	/** Holds the three values (each counted; width and view type may be
	 * null). */
	PTrackMixerChannelMenu (UValue* width = nullptr, UStringListValue* viewType = nullptr, UValue* canHide = nullptr);
	PTrackMixerChannelMenu (const PTrackMixerChannelMenu& other);
	~PTrackMixerChannelMenu () override;

	void buildMenu ();
	void beforePopup () override;
	/** The view type's text while view types are offered, else "View". */
	void toString (String& text) override;
	/** Sets the view type from the text. */
	void fromString (const char16* text) override;

private:
	UValue* width = nullptr;
	UStringListValue* viewType = nullptr;
	UValue* canHide = nullptr;
};

/** The control strip's view menu, built each time it opens: with an
 * extended mode of 1 or 2 the twelve view types (1102 .. 1113, a separator
 * after "Empty"), then the channel kinds the display filter shows (1200 ..
 * 1206, checked when shown). Its value is the chosen tag. */
class PTrackMixerViewTypeMenu : public UMenuValue
{
public:
	DECLARE_CMCLASS (PTrackMixerViewTypeMenu, UMenuValue)

	PTrackMixerViewTypeMenu (UValue* viewMode = nullptr, UValue* viewType14 = nullptr, UValue* displayFilter = nullptr);
	PTrackMixerViewTypeMenu (const PTrackMixerViewTypeMenu& other);
	~PTrackMixerViewTypeMenu () override;

	void buildMenu ();
	void beforePopup () override;
	/** "View". */
	void toString (String& text) override;

private:
	UValue* viewMode = nullptr;
	UValue* viewType14 = nullptr;
	UValue* displayFilter = nullptr;
};

/** One channel's strip in a track mixer window. */
class PTrackMixerChannelStrip : public PChannelStrip
{
public:
	DECLARE_CMCLASS (PTrackMixerChannelStrip, PChannelStrip)

	static constexpr int32 kViewTag = 0x76696577;  // 'view'
	static constexpr int32 kSizeTag = 0x73697A65;  // 'size'
	static constexpr int32 kHideTag = 0x68696465;  // 'hide'
	static constexpr int32 kMenuTag = 0x76776D6E;  // 'vwmn'

	PTrackMixerChannelStrip () = default;
	/** Width, view type and can-hide from the channel's entry (made when
	 * missing: wide, view type 1 or the default text, can-hide off). */
	PTrackMixerChannelStrip (PMixerChannel* channel, PTrackMixerAttributesSet* set, UValue* extendedMode,
	                         const char16* defaultViewType);
	PTrackMixerChannelStrip (const PTrackMixerChannelStrip& other);
	~PTrackMixerChannelStrip () override;

	/** The channel's sections, stacked by the extended mode, width and view
	 * type, at their natural height. */
	void relayout ();
	/** The lowest a fader section's meter and fader part (the skin's
	 * "KPXChannelMeterStrip") is made: its fader keeps 100 pixels. */
	static constexpr int32 kMinimumMeterSection = 220;
	/** The skin's define of how far a strip's meter and fader grow past
	 * their natural length in a taller window (none: they keep it). */
	static constexpr const char8* kGrowthDefine = "mixer.fader.growth";
	/** On a screen too low for the strip, its fader section shortens (the
	 * meter and the fader; the value box and the name below them stay in
	 * sight) so that the strip is no taller than the height, down to
	 * kMinimumMeterSection; where there is room it has its natural height
	 * again, and with grow (a window the user made taller) the meter and
	 * the fader grow into the room, by the skin's growth at the most.
	 * Answers the strip's height. */
	int32 fitHeight (int32 height, bool grow = false);
	int32 getNaturalHeight () const { return naturalHeight; }
	/** The tallest fitHeight makes the strip: its natural height and the
	 * skin's growth where it has a meter section. */
	int32 getTallestHeight () const;
	/** The meter section's length as fitted (0 without one). */
	int32 getMeterHeight () const;
	/** Binds the channel and lays the strip out (a new channel only). */
	void setChannel (PDeviceNode* newChannel) override;
	bool setViewTypeByName (const ConstString& name);
	/** The stored 'view' of the channel, -1 without. */
	int32 getStoredViewType ();
	/** The channel's entry of the window's set (made when missing with
	 * create); null without set or channel. */
	FIntIDAttributeList* getChannelAttributes (bool create);
	bool isNarrow () const;

	UValue* getWidthValue () const { return width; }
	UValue* getViewTypeValue () const { return viewType; }
	UValue* getCanHideValue () const { return canHide; }
	PTrackMixerChannelMenu* getChannelMenu () const { return channelMenu; }

	/** "viewType" (the channel menu), "viewType2", "viewWidth",
	 * "viewCanHide"; else the channel's. */
	UValue* findValue (const char8* name) override;
	bool hasFeature (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Update View", "Check View", "Wheel". */
	int32 handleMessage (FMessage* message) override;

private:
	PTrackMixerAttributesSet* attributes = nullptr; ///< the window's (not counted)
	int32 viewTypeMax = 0;
	UStringListValue* viewType = nullptr; ///< owned, may be null
	UValue* extendedMode = nullptr;       ///< counted; the strip is a dependent
	UValue* canHide = nullptr;            ///< owned
	UStringListValue* width = nullptr;    ///< owned, may be null
	PTrackMixerChannelMenu* channelMenu = nullptr; ///< owned; the strip is a dependent

	int32 naturalHeight = 0;      ///< as stacked by relayout
	int32 naturalFaderHeight = 0; ///< the fader section's, as stacked
	int32 shortenedBy = 0;        ///< what fitHeight took off the fader section (growth: less than 0)
	int32 growth = 0;             ///< the skin's growth, read as relayout stacks the sections

	/** The ticket of the strip's last "Update View": waiting while the
	 * message does (counted in the strips' pending updates meanwhile). */
	std::shared_ptr<PTrackMixerUpdateTicket> update;

	int32 extendedModeValue () const;
	/** The fader section's meter and fader part (its meter and fader attached
	 * to both edges), null without one. */
	UView* meterSection () const;
	void storeEntry ();
	/** "Update View" posted unless one waits (the strips' pending updates
	 * count it). */
	void postUpdateView ();
	/** The strip's waiting "Update View" withdrawn. */
	void withdrawUpdate ();
	/** Every message posted to the strip withdrawn, its update with them. */
	void dropPostedMessages ();
	/** The strip's update no longer waits (delivered or withdrawn). */
	void updateDone ();
	bool isUpdateWaiting () const;
};

/** The controller of the control strip's template: the window's named
 * values, bound to "Mixer" commands. */
class PTrackMixerControlStrip : public CmObject, public IController
{
public:
	DECLARE_CMCLASS (PTrackMixerControlStrip, CmObject)

	static constexpr const char8* kTemplateName = "TrackMixerControlStrip";
	static constexpr int32 kDisplayFilterTag = 0x64466C74; // 'dFlt'

	PTrackMixerControlStrip (PTrackMixerDevice* device, UValue* viewMode, UPresetListValue* presets,
	                         class PTrackMixerWindow* window);
	/** A copy holds nothing (the strip lives with its window). */
	PTrackMixerControlStrip (const PTrackMixerControlStrip& other) : CmObject (other), IController () {}
	~PTrackMixerControlStrip () override;

	static bool hasTemplate ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The host's content made again from the template. */
	void rebuildView ();
	UBaseView* getHost () const { return host; }
	/** The template's own height (the host's before fitHeight). */
	int32 getNaturalHeight () const { return naturalHeight; }
	/** The host and its content as tall as the window: its ground reaches
	 * the window's foot beside taller strips. Where the window is lower
	 * than the template's boxes (a low screen), the spaces between them
	 * shrink so that the last box still shows whole; never shorter than
	 * the boxes packed so. */
	void fitHeight (int32 height);
	/** The lowest fitHeight makes the host: its boxes packed. */
	int32 getShortestHeight () const;
	UValue* getDisplayFilter () const;
	UValue* getViewType14 () const { return viewType14; }
	UValue* getViewMode () const { return viewMode; }
	PTrackMixerViewTypeMenu* getViewMenu () const { return viewMenu; }
	UValueContainer* getValues () const { return values; }
	void forgetWindow () { window = nullptr; }
	/** The filter buttons from the display filter's bits. */
	void syncFilterButtons ();
	/** "Remove" works on the chosen preset: grey with "No Preset" or a
	 * preset that cannot be changed. */
	void updatePresetRemove ();
	/** The host's content and its controller link go (the views hold the
	 * strip as their controller): before the window releases the strip. */
	void detach ();
	/** A choice of the view menu: 1000 .. 1002 the sections, 1100 .. 1199
	 * the view type, 1200 .. 1206 a filter bit toggled. */
	void applyViewMenuTag (int32 tag);

	void updateFrom (CmObject* sender, int32 message) override;

	//--- IController
	int32 handleMessage (FMessage* message) override;
	UValue* findValue (const char8* name) override;
	bool testCondition (const char8* name) override;
	FUnknown* getObject (const char8* name) override { return nullptr; }
	bool setObject (FUnknown* object, const char8* name, bool owned) override { return false; }
	CmObject* createView (CmObject* element, CmObject* description) override { return nullptr; }
	CmObject* viewCreated (CmObject* view, CmObject* element) override { return view; }
	void notify (CmObject* view, CmObject* templateElement) override {}

private:
	PTrackMixerDevice* device = nullptr;
	class PTrackMixerWindow* window = nullptr;
	UStringListValue* viewType14 = nullptr;
	PTrackMixerViewTypeMenu* viewMenu = nullptr; ///< owned; the strip is a dependent
	UValue* viewMode = nullptr; ///< counted
	UValue* hideType = nullptr;
	UPresetListValue* presetValue = nullptr; ///< counted
	UBaseView* host = nullptr;
	int32 naturalHeight = 0;
	std::vector<Rect> naturalFrames; ///< the template's boxes as it places them
	UValueContainer* values = nullptr;
	UCommandContainer* commands = nullptr;
	bool busy = false;

	void postToWindow (const char8* id);
};

/** Serves the command category "Track Mixer Window" for window 0:
 * "Show Ext Strip <view> ID <channel path>" gives that channel's strip the
 * view type. Registered with the command manager while it lives. */
class PTrackMixerWindowCommandHandler : public CmObject
{
public:
	explicit PTrackMixerWindowCommandHandler (class PTrackMixerWindow* window = nullptr);
	~PTrackMixerWindowCommandHandler () override;
	PTrackMixerWindowCommandHandler (const PTrackMixerWindowCommandHandler&) = delete;
	/** 1 for "Show Ext Strip" names, -1 for other names of the category
	 * (and without action), 0 for other messages and categories. */
	int32 handleMessage (FMessage* message) override;
	void forgetWindow () { window = nullptr; }

private:
	class PTrackMixerWindow* window;
};

/** The track mixer window. */
class PTrackMixerWindow : public PMixerWindow
{
public:
	DECLARE_CMCLASS (PTrackMixerWindow, PMixerWindow)

	static constexpr int32 kExtendedModeTag = 1003;
	/** The frame's and title's part of the screen's height while the window
	 * system has not told it; the lowest content height the window keeps. */
	static constexpr int32 kFrameAllowance = 40;
	static constexpr int32 kMinimumHeight = 300;

	PTrackMixerWindow () = default;
	PTrackMixerWindow (PTrackMixerDevice* device, PTrackMixerAttributesSet* set, int32 index);
	PTrackMixerWindow (const PTrackMixerWindow& other);
	~PTrackMixerWindow () override;

	/** The open track mixer windows in the desktop's order. */
	static void collectOpen (std::vector<PTrackMixerWindow*>& out);
	/** The first open one; null when none is open. */
	static PTrackMixerWindow* current ();
	/** The program's mixer command: the track mixer's first window
	 * (createView (0)) opened in the window type the user left it in (a
	 * document window unless "Always on Top" was chosen), or the open one
	 * brought to the front; null without a track mixer. A window type of
	 * UBaseView (kDocument, kPanel) opens it in that type instead: a
	 * project's window layout reopens its mixer as it was saved. */
	static UWindow* openWindow (int32 windowType = UBaseView::kRemembered);
	/** The window manager's factory ID of the first window: window layouts
	 * keep it under the studio panel's name. The factory stores the
	 * window's place, size and view state with kWindowTypeKey (the base
	 * view's window type, 1 a document window, 2 "Always on Top"); it
	 * stores the window only for the active project (the one it shows). */
	static constexpr const char8* kFactoryId = "Mixer";
	static constexpr const char8* kWindowTypeKey = "Window Type";
	/** Closes every open track mixer window for good (their layouts go to
	 * their sets): the project they showed closed. */
	static void closeAll ();

	PTrackMixerDevice* getDevice () const { return device; }
	PTrackMixerAttributesSet* getAttributes () const { return attributes; }
	PTrackMixerControlStrip* getControlStrip () const { return controlStrip; }
	UValue* getExtendedMode () const { return extendedMode; }
	UValue* getDisplayFilter () const { return displayFilter; }
	UValue* getInputsShown () const { return inputsShown; }
	UValue* getOutputsShown () const { return outputsShown; }
	int32 getIndex () const { return index; }
	PTrackMixerChannelFilter* getFilter () const { return filter; }
	void setTitle (const char16* text) { setName (text); }

	PChannelStrip* createStrip (PMixerChannel* channel) override;
	/** The strips follow the device's list and the filter: strips of
	 * channels that went are removed and strips of new ones made in place,
	 * the others stay as they are; any other change (a new order) rebuilds
	 * the row. */
	void syncStrips ();
	void fitSizeLimits () override;
	/** A strip was laid out anew ("Update View"): the window fits once the
	 * last update that waits (of every strip, in this pass of the
	 * messenger) is done, not at each of them: the strips that change at
	 * once (an extended mode, a width for all, a project opened with the
	 * window) fit the window once, as the last of them fitted it before.
	 * An update of another window's strip still waiting: this window's fit
	 * follows in the next pass. */
	void stripLaidOut ();
	/** How many times the window fitted itself (fitSizeLimits). */
	int32 countFits () const { return fits; }
	/** A window layout puts the window with its top at that screen row and
	 * gives it that content height: where the room below the row holds
	 * it, the window keeps to that room (as below the transport bar);
	 * else (a place saved on a larger screen) the work area's. */
	void keepRoomBelow (int32 top, int32 height);
	/** The layout into the set: 'hPos'. */
	void storeLayout ();
	/** The set's layout back into the window (filter, modes, strips,
	 * scroll position). */
	void restoreLayout ();
	void applyExtendedMode (int32 mode, bool byUser);
	PTrackMixerChannelStrip* findChannelStrip (PMixerChannel* channel) const;
	/** The window's part of a stored window state: the layout into the set,
	 * the set under "ChannelData"; false without set. */
	bool storeViewState (FAttributes& state);
	/** "ChannelData" into the set (the windows of the set restore), else
	 * the older forms ("channel attributes" as a binary set, "extended",
	 * "master", "inputs", "hPos"); false without set. */
	bool restoreViewState (FAttributes& state);
	/** The sections beside the strip row: 0 remove inputs, 1 show, 2
	 * rebuild; 3 remove outputs, 4 show, 5 rebuild. The live edition has
	 * neither section (its strips show their inputs themselves), so only
	 * the size limits follow. */
	void rebuildSections (int32 what);
	/** The inputs section; none in this edition. */
	UView* buildInputsSection () { return nullptr; }

	//--- Command targets
	bool collectTargetChannels (std::vector<PMixerChannel*>& list, int32 mode);
	bool collectTargetStrips (std::vector<PTrackMixerChannelStrip*>& list, int32 mode);
	int32 getTargetValue (int32 mode, const char8* name);
	void setTargetValue (int32 mode, const char8* name, int32 value, bool notify);
	void setTargetText (int32 mode, const char8* name, const char16* text);

	bool onKeyDown (const UKeyCode& key) override;
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	/** The row follows the new size; strips cut short below the bar show
	 * their foot (showFootFirst). */
	void clientSizeChanged (const URect& oldClient) override;

private:
	PTrackMixerDevice* device = nullptr;
	PTrackMixerAttributesSet* attributes = nullptr; ///< the window is a dependent
	PTrackMixerControlStrip* controlStrip = nullptr; ///< owned
	UValue* inputsShown = nullptr;
	UValue* outputsShown = nullptr;
	UValue* extendedMode = nullptr;
	UValue* displayFilter = nullptr;  ///< counted; the window is a dependent
	UValue* selectionValue = nullptr; ///< the device's 4000; the window is a dependent
	UPresetListValue* presetValue = nullptr; ///< counted
	PTrackMixerChannelFilter* filter = nullptr; ///< owned
	class PTrackMixerWindowController* windowController = nullptr; ///< counted
	PTrackMixerWindowCommandHandler* commandHandler = nullptr;        ///< owned (window 0 only)
	int32 index = 0;
	bool restoring = false;
	/** The device's index of the channel a key chose, shown by the next
	 * "Show Selected Channel" (the device's own index follows later); -1
	 * none. */
	int32 keyChoice = -1;
	int32 fittedWidth = 0; ///< the width keepStripsAcross last fitted the window to
	int32 fittedHeight = 0; ///< the content height fitSizeLimits last fitted the window to
	bool fitting = false;   ///< inside fitSizeLimits (its own resizes refit nothing)
	bool fitWanted = false; ///< a strip laid out anew waits for the fit (stripLaidOut)
	int32 fits = 0;         ///< fitSizeLimits's runs
	/** The content height fitSizeLimits asked the window for, until the
	 * window system tells another (0: none pending), and the height before. */
	int32 askedHeight = 0;
	int32 heightBefore = 0;
	bool askedAgain = false; ///< the height asked for once more, the limits holding it
	std::chrono::steady_clock::time_point askedAt;
	int32 placedTop = std::numeric_limits<int32>::min (); ///< the window's top as openWindow left it
public:
	/** How late the window system's answer of the height it had before
	 * may come (a loaded machine): later, that height is the user's. */
	static constexpr std::chrono::seconds kLateAnswer {5};
private:
	/** Every strip fitted to that room (fitHeight, growing with grow), the
	 * row laid out: answers the row's height and the horizontal bar's (0:
	 * no strips). */
	int32 fitStrips (int32 room, bool grow);
	/** The screen row the window keeps to the room below while its top
	 * lies there: the transport bar's foot it opened below, or the top a
	 * window layout put it at (kNoRoomTop: neither). */
	static constexpr int32 kNoRoomTop = std::numeric_limits<int32>::min ();
	int32 roomTop = kNoRoomTop;
	bool openingBelow = false; ///< made as low as the room below roomTop before it moves there
	/** Opened below the bar, lower than its strips: they show their foot
	 * until the user scrolls them (footShown: the position set last, -1
	 * none yet); with the routing section shown, their top. Sections the
	 * user chooses there (openedFootFirst) start it again. */
	bool footFirst = false;
	bool openedFootFirst = false;
	int32 footShown = -1;
	/** While footFirst: the strips scrolled to their foot, the faders, their
	 * values and the names in sight (with "Show I/O" to their top, the
	 * routing section in sight); the first vertical scroll the user made
	 * ends it. */
	void showFootFirst ();
	/** The extended mode puts the routing section on top ("Show I/O",
	 * "Expanded + Show I/O"). */
	bool routingShown () const;

	/** What the window's frame and title leave of a screen too low for it
	 * (the first monitor's work area; below roomTop while the window's top
	 * lies there): the content height it takes at the most, never below
	 * kMinimumHeight. */
	int32 availableHeight () const;
	/** The work area's height less the window's frame and title, at least
	 * kMinimumHeight. */
	int32 wholeRoom () const;
	/** The content height the work area holds from that screen row (kept
	 * within it) to its foot, less the frame and title; 0 at the least. */
	int32 roomBelow (int32 top) const;
	/** The height the strips' scroller keeps for its horizontal bar below
	 * them (0 without one). */
	int32 horizontalBar () const;
	/** The open window moved up where its foot, at this content height,
	 * would lie below the work area's. */
	void keepFootOnScreen (int32 height);
	/** The open window, as wide as its control strip and strips (strips,
	 * give or take the vertical bar) or as it was last fitted to, made as
	 * wide as they and the bar where they scroll up and down (cut short),
	 * else as they; within the work area and the size limits. A width the
	 * user chose stays. */
	void keepStripsAcross (int32 strips, bool cutShort);
	/** The window just opened: as wide as its strips, laid out, and the
	 * control strip (the vertical bar beside strips a low screen cuts
	 * short), within the work area and the size limits; fitted to that. */
	void fitOpeningWidth ();
	/** The window just opened: at the place the user left it at
	 * (placeAsLeft), else clear of the bar (placeClearOfBar). */
	void placeAtOpening ();
	/** The window's place now, as the user left it (leftAt: the remembered
	 * place; null: where its close box hid it): kept, also over the
	 * transport bar, keeping to the room below the bar where it lies there;
	 * as placeClearOfBar puts it only where the platform moved a place left
	 * clear of the bar up over it. */
	void placeAsLeft (const Point* leftAt = nullptr);
	/** Clear of the project window's transport bar where the work area has
	 * room (below it, made as low as the room there where that holds
	 * kMinimumHeight, else beside its clock), else centred across (a
	 * window as tall as a low screen at the top). */
	void placeClearOfBar ();
	/** The transient messages lying over the placed window moved clear of
	 * it (UDesktop::moveMessagesClearOf); one that goes over the transport
	 * bar then goes above the bar, its Record button in sight. */
	void moveMessagesClear ();
	void removeAllStrips ();
	void selectByKey (int32 key, int32 modifiers);
	void changeVolume (int32 direction);
	int32 askAllChannels ();
	void toggleOnSelected (int32 tag);
	void addContextMenu (class UMenu* menu);
	int32 interpretCommand (FMessage* message, bool query);
	void showSelectedChannel ();
};
