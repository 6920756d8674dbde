// The desktop platform's windows: a framework window (UWindow) shown as a
// GTK window whose content view, a drawing area, only copies the window's
// backing surface (CocoaBaseWindow) to the screen and turns the window
// system's input into the framework's mouse, wheel, key and drag calls.
//
// Window types keep the framework's numbers: 0 document, 1 floating (a
// utility window kept above), 2 modal dialog, 3 pop-up (placed exactly, no
// decoration), 4 full screen (undecorated, kept above). 5 and 8 get no
// native window. An overlay (6) gets none either: it is composited into its
// host's content (the parent given, else its owner window), never a
// transparent window of its own. A child window (7) is a content view of its
// own laid into its parent's layer of native widgets (the parent given, a
// widget of one of our windows, else its owner window) at its frame in the
// parent's content coordinates; its native window is the parent's. A child
// whose parent is an X window of another program (a plug-in's editor window)
// is a GtkPlug inside that window with its own layer and content: it is
// shown at its frame there, follows the foreign window's size, and tells
// its framework window (UChildWindow::nativeParentGone) when the foreign
// window goes first. Style flags: "frame" decorates, "sizable"
// lets the user resize within the size limits (others keep their size),
// "noactivate" floating and pop-up windows never take the keyboard focus.
//
// Title: the framework's title, with a leading "*" while the document is
// edited (the mark of unsaved changes GTK desktops show); the framework
// reads back its plain title.
//
// Placement: setWindowRect takes the top-left corner of the frame and the
// content size in framework screen coordinates, as the window manager
// takes them (the frame's corner, where the decorations begin). A top-level
// window is brought whole onto the monitors' work areas (WindowFit: no
// larger than the area down to its minimum size, its title bar on the
// area), with the decorations the window manager puts round it: until it
// has framed the window, those it put round one framed alike, and the
// window is fitted again once the real ones are known. A pop-up keeps its
// size and only its corner is kept on a monitor. center centres the frame.
// A window hidden and shown again (a panel toggled, a close box that only
// hides) is asked for the place it was left at before it maps: GTK forgets
// an unmapped window's place, and without it the window manager places the
// window anew, often at the top left over the main window's transport bar.
// The window system's answer (the frame with its decorations, the content
// inside it) is reported back through UWindow::setPlatformRects as it
// arrives.
//
// Main thread only.
#pragma once

#include "ui/platform/cocoawindow.h"

#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GdkCursor GdkCursor;
typedef struct _GdkWindow GdkWindow;
typedef struct _GMainLoop GMainLoop;
typedef struct _cairo cairo_t;
typedef union _GdkEvent GdkEvent;
typedef struct _GdkDragContext GdkDragContext;

class DesktopViewAnimation;
class UDesktop;
namespace WindowFit
{
struct Place;
}

class DesktopWindow : public CocoaWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (DesktopWindow, CocoaWindow)

	/** parent: a GtkWindow or null. */
	DesktopWindow (UWindow* window, void* parent);
	~DesktopWindow () override;

	/** The platform window of a GTK window of ours, or null. */
	static DesktopWindow* fromNative (GtkWidget* widget);
	/** Whether the window is a child, sheet, pop-up or overlay of the modal
	 * window (through its owners). */
	static bool belongsToModal (const void* window, const void* modal);
	/** Input for the window is delivered: no modal window runs, or it is
	 * that window or one of its own (DesktopModalSessions). */
	static bool acceptsInput (const DesktopWindow* window);
	/** While a modal window runs, the desktop's keyboard focus lies in it or
	 * one of its own: a focus left in another window moves to the modal's
	 * initial focus view (none without one). */
	static void keepFocusInModal ();
	/** Every platform window of this platform, in order of creation. */
	static const std::vector<DesktopWindow*>& getAll ();
	/** After a popup of ours over the window has gone: from the main loop's
	 * next pass, a window GTK no longer calls active (the keyboard went to
	 * another window meanwhile) is told it is inactive. */
	static void settleActivation (DesktopWindow* window);
	/** Whether a child window's parent handle is a widget that may hold
	 * it: the window widget of one of our windows, a container one of our
	 * child windows lies in, or a container lent with trustParent. Any
	 * other handle (a plug-in's X window id, a gone widget) is never used
	 * as a widget: the child window then shows nowhere. */
	static bool isTrustedParent (void* parent);
	/** Lends (on) or takes back a container of GTK's own as a parent. */
	static void trustParent (GtkWidget* container, bool on);
	/** Installs the X error handler that lets expected errors pass: those
	 * about the windows of foreign embeddings, and those about a window of
	 * ours another program destroyed, which GDK hears of only after the
	 * requests already on their way failed; every other error reaches the
	 * handler before it (GDK's). Once, at the platform's start. */
	static void filterOutsideDestroyErrors ();
	/** Whether the handle names an X window on our display that can hold a
	 * child window of ours: an id (never a pointer) of an existing
	 * input-output window other than a root window, asked with X errors
	 * trapped. */
	static bool isForeignXWindow (void* handle);
	/** Whether a child window may be made in the parent handle: none, a
	 * trusted widget (isTrustedParent) or a foreign X window
	 * (isForeignXWindow). The platform makes no window for any other. */
	static bool acceptsChildParent (void* parent);

	/** An overlay's host: this platform keeps its overlay windows in a list
	 * of its own. */
	CocoaBaseWindow* getCompositeHost () const override;

	//--- IPlatformWindow
	void show (bool visible) override;
	void setWindowRect (const Point& topLeft, const Point& size) override;
	/** Paints the pending area into the backing surface at once only before
	 * the loop runs; while it runs, the window system's drawing cycle does. */
	void redrawNow () override;
	void center () override;
	void activate () override;
	void invalidateRect (const Rect& rect) override;
	void eraseRect (const Rect& rect) override;
	void setWindowState (int32 state) override;
	void* getNativeWindow () override;
	void localToScreen (Point& point) override;
	void setStyleBits (uint32 mask, bool on, uint32 oldStyle) override;
	void updateBackground (const UBrush& brush) override;
	void setAlpha (float alpha) override;
	void scrollRect (const Rect& rect, const Point& delta) override;
	/** A frame's size less the window manager's frame and title bar round
	 * this window: as the server shows them, else as they were when it
	 * (or a window framed alike) last showed framed; unchanged where none
	 * is known yet. */
	void frameToContent (int8 windowType, Point& size) override;
	/** The size hints again, for the content's size now. */
	void sizeLimitsChanged () override;
	/** 1 makes the window modal for the application (a session), 0 also
	 * runs a nested main loop until the state is ended (a timer of 1/60 s
	 * runs the idle step when it starts inside a tick or before the run), 2
	 * ends either. */
	void setModalState (int32 mode) override;
	bool showToolTip (UView* view, const char16* text) override;
	bool hideToolTip () override;

	// CmObject: "UpdateCursor" refreshes the desktop's cursor.
	int32 handleMessage (FMessage* message) override;

	//--- The layer's own parts
	GtkWidget* getWidget () const { return widget; }
	/** The GtkWindow the content lies in: the window widget, or our plug in
	 * a foreign X window; null for other types. */
	GtkWidget* getToplevel () const { return widget ? widget : plug; }
	GtkWidget* getContentView () const { return content; }
	/** Lays a native widget of ours (a text field, a native control, a
	 * child's view) over the content at a rectangle of the content's
	 * coordinates, which may reach beyond its edges (the content clips it);
	 * the window holds it until it is destroyed. False for a window without
	 * content (overlays, windows without a native window). */
	bool addNativeChild (GtkWidget* child, const Rect& rect);
	/** Moves a native widget added with addNativeChild. */
	void placeNativeChild (GtkWidget* child, const Rect& rect);
	/** Shows the bar (a GtkMenuBar, referenced while shown) above the
	 * content, taking it out of any other window; null takes the bar out.
	 * The content keeps its size: the window grows by the bar. */
	void setMenuBar (GtkWidget* bar);
	GtkWidget* getMenuBar () const { return menuBar; }
	/** The height the menu bar takes above the content; 0 without one. */
	int32 getMenuBarHeight () const;
	int32 getType () const { return type; }
	/** A child in a foreign X window: the X window id of our window inside
	 * it while it exists, else 0. */
	unsigned long getEmbeddedWindowId () const;
	/** The foreign X window a child was made in (0 for any other window);
	 * kept after that window went. */
	unsigned long getForeignParentId () const { return foreignId; }
	/** Queues the whole content for the screen at most every 20 ms (from the
	 * ticks): the framework drew into the backing surface directly. */
	void flushIfDue (uint32 now);
	void setCursor (GdkCursor* cursor);
	/** The content's top-left corner in framework screen coordinates. */
	Point getContentOrigin () const;
	/** Draws the pending area into the backing surface and copies the
	 * surface (and the overlays over it) into the context (the content view's
	 * draw handler). */
	void drawContent (cairo_t* context);
	/** Reads the native frame and hands it to the framework window. */
	void syncFrame ();
	int32 countDraws () const override { return draws; }
	/** Mapped, and its content drawn there since (by the drawing cycle). */
	bool isDrawnOnScreen () const override;
	/** Reveals the content by a transition (DesktopViewAnimation kinds); a
	 * running one is finished first. Windows whose framework window names
	 * one in "CoreAnimationClass" start it when their content view is made. */
	void startAnimation (int32 kind, double seconds);
	DesktopViewAnimation* getAnimation () const { return animation; }
	/** The transition ended: the content draws plainly again. */
	void animationEnded (DesktopViewAnimation* ended);

	// Content view input (contentview.cpp); true when the framework took it.
	bool onButton (GdkEvent* event);
	bool onMotion (GdkEvent* event);
	bool onCrossing (GdkEvent* event);
	bool onScroll (GdkEvent* event);
	bool onKey (GdkEvent* event);
	// Drag destination (pasteboard.cpp)
	bool onDragMotion (GdkDragContext* context, int x, int y, unsigned time);
	void onDragLeave (GdkDragContext* context, unsigned time);
	bool onDragDrop (GdkDragContext* context, int x, int y, unsigned time);

protected:
	/** The title with the edited mark (CocoaWindow::getShownTitle) on the
	 * GTK window. */
	void showTitle (const String& shown) override;

private:
	/** A window that takes the keys when it opens and is activated: any
	 * but a floating one or a popup, and a floating dialog the user works
	 * in (UWindow::kTakesKeys). */
	bool takesKeys () const;
	static void presentNow (GtkWindow* native);

	/** The most a window manager's frame adds to a window across or down
	 * (its borders and title bar together); a frame read wider is a mix of
	 * two moments (syncFrame). */
	static constexpr int kMostDecoration = 128;
	/** The key of the platform window on its toplevel widget (a GtkWindow, a plug). */
	static constexpr const char* kPlatformWindowKey = "vd-platform-window";

	GtkWidget* widget = nullptr;  ///< the GtkWindow, null for types without one
	GtkWidget* content = nullptr; ///< the content view
	GtkWidget* column = nullptr;  ///< the box of menu bar and content
	GtkWidget* layer = nullptr;   ///< the content with native widgets over it (a GtkOverlay)
	GtkWidget* menuBar = nullptr; ///< the shown menu bar (referenced)
	GtkWindow* parentWindow = nullptr;
	/** A transient message of one of our windows (its owner): a window the
	 * window manager keeps above that window alone, not an
	 * override-redirect pop-up over every window. */
	bool ownedMessage = false;
	DesktopWindow* host = nullptr; ///< an overlay's host
	DesktopWindow* childHost = nullptr; ///< a child window's parent window
	/** A child window's container in a window that is not ours (a GtkFixed;
	 * weak: null once it went, with the content in it). */
	GtkWidget* foreignParent = nullptr;
	bool foreignChild = false;
	/** A child in a foreign X window: our GtkPlug inside it (weak: null
	 * once it went; its layer is kept), the foreign window
	 * (referenced; its structure events are filtered) and its last size. */
	GtkWidget* plug = nullptr;
	GdkWindow* foreignWindow = nullptr;
	unsigned long foreignId = 0;
	unsigned long embeddedId = 0; ///< the plug's X window id once made
	long foreignMask = 0;         ///< our connection's event mask on the foreign window before the first of ours
	Point foreignSize;
	bool foreignGone = false;
	bool foreignListed = false; ///< its errors pass (EmbeddingErrors, foreignembed.cpp)
	bool layerKept = false;     ///< the plug went: the layer is ours (referenced) until we go
	unsigned foreignNotice = 0; ///< the idle call that tells the framework window
	std::vector<DesktopWindow*> children;
	std::vector<DesktopWindow*> overlays;
	DesktopViewAnimation* animation = nullptr; ///< referenced while it runs
	GMainLoop* modalLoop = nullptr;
	unsigned modalTimer = 0;
	unsigned long parentMapHandler = 0;
	int32 type = 0;
	int32 draws = 0;
	uint32 lastFlush = 0;
	double background[4] = {0, 0, 0, 0};
	bool inside = false;
	bool needsFlush = false;
	Rect decorations; ///< learnt from the window manager (decorationsKnown)
	bool decorationsKnown = false;
	Point askedCorner; ///< the last top-level placement asked
	Point askedSize;
	Rect fittedWith;         ///< the borders it was fitted with
	bool fitPending = false; ///< fitted before the decorations were known
	bool askedCentred = false; ///< the last placement was a centring
	Point refittedFrom; ///< the outside size last fitted onto the work areas
	Point placedSize;   ///< the content size our last placement gave
	bool placing = false; ///< placedSize not seen in a frame since
	int32 refitStamp = 0; ///< the placements counted when a fit was queued
	/** Where a top-level window shows again once hidden: the frame's corner
	 * the window system told last while it showed, or the one asked since
	 * (framework screen coordinates); placed is set once it has shown. */
	Point shownAt;
	bool placed = false;
	/** In the window manager's layer above the normal windows: a floating
	 * window of no owner, a full-screen window. */
	bool keptAbove = false;

	void createNative ();
	/** The plug in the foreign X window with layer and content (foreignembed.cpp). */
	void embedInForeign (unsigned long id);
	void releaseForeign ();
	/** Another of ours in the same foreign window, still there. */
	const DesktopWindow* otherInForeign () const;
	void placeInForeign (const Point& topLeft, const Point& size);
	/** The foreign window's structure changed: size followed, or it went. */
	void foreignConfigured (int32 width, int32 height);
	void foreignDestroyed ();
	/** The foreign window went but GTK has not destroyed the plug yet: it
	 * goes now, its layer kept as when GTK destroys it (onPlugDestroyed). */
	void destroyPlugKeepingLayer ();
	static void onPlugDestroyed (GtkWidget* plug, void* data);
	friend struct DesktopForeignEvents; ///< the foreign window's event filter
	/** The content view with its input and drawing (a window's, a child's). */
	void createContent ();
	/** The content in a layer (a GtkOverlay) that holds native widgets of
	 * ours over it, each at the rectangle it was placed at. */
	void createLayer ();
	/** Keys of the toplevel widget (a window of ours, a plug) go to the framework. */
	void connectKeys (GtkWidget* toplevel);
	/** The size limits (a sizable window's) or the size as the window
	 * manager's hints; atOnce sets them on the shown X window as well. */
	void applySizeHints (const Point& size, bool atOnce = false);
	/** Windows of the same type and decorating style flags get the same
	 * decorations from the window manager. */
	uint32 decorationKey () const;
	/** The decorations round the content as known (learnt, else those of a
	 * window framed alike, else none), the menu bar's height in the top. */
	Rect expectedBorders () const;
	/** The decorations read from a framed window (the menu bar apart); a
	 * fit made with others is made again. */
	void learnDecorations (const Rect& borders);
	/** A size the window system gave of itself, fitted onto the work
	 * areas when they do not show the frame whole (syncFrame). */
	void fitOutsideSize (const Point& corner, const Point& size, GdkWindow* native);
	WindowFit::Place fitOnScreen (const Point& corner, const Point& size, const Rect& borders) const;
	void attachToParent ();
	/** The window a dialog of no window stays above: the running modal
	 * window, else a full-screen window of ours on the screen (not a
	 * curtain), else the active window; null when none is on the screen. */
	GtkWindow* frontParent () const;
	/** Whether another window of ours on the screen is kept above the
	 * others (a floating panel, a full-screen window): a modal dialog that
	 * shows then is kept above too, else it opens under the panel. */
	bool anotherKeptAbove () const;
	void applyContentSize (const Point& size);
	void paintPending ();
	/** A layer over the content changed the area: it is drawn again. */
	void overlayChanged (const Rect& rect) override;
	/** An overlay: queues a rectangle of its own for its host's screen. */
	void queueOnHost (const Rect& rect);
	void endModalState ();
	/** After the window's modal state ended: the keyboard focus, where it
	 * lay in this window, goes back to the window beneath. */
	void giveBackFocus (UDesktop& desktop);
	bool routeMouse (int32 kind, double x, double y, uint16 buttons, int32 modifiers);
	static void onParentMapped (GtkWidget* parent, void* data);
	/** GTK destroyed the toplevel without us (its X window went). */
	static void onNativeDestroyed (GtkWidget* toplevel, void* data);
};
