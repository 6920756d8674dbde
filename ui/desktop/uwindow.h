// UWindow, first cut: a window's kind, title, open and closing state, its
// own menu bar and its key handling, as the desktop's window list and the
// UI controller's key routing need them. The view tree, platform windows,
// drawing and the window controller come with the window subsystem, which
// extends this class.
#pragma once

#include "core/fstring.h"
#include "core/rect.h"
#include "objects/cmobject.h"
#include "ui/desktop/iwindow.h"

struct UKeyCode;
class IPlatformWindow;
class UDrawDevice;
class UMenuBar;

/** A window. Main thread only. */
class UWindow : public CmObject, public IWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UWindow, CmObject)

	/** Window kinds (getKind). */
	enum Kind : int32
	{
		kDocumentWindow = 0,
		kPanel = 1,
		kModalDialog = 2,
		kPopup = 3,
		kFullScreen = 4,
		kDesktopWindow = 5,
		kOverlay = 6,
		kChildWindow = 7,
		kRenderWindow = 8,
	};

	/** Bits of the window state word. */
	enum State : uint32
	{
		kClosing = 0x400,          ///< set while the window closes (the desktop: while all close)
		kDocumentClosed = 0x2000,  ///< the desktop: a document window has closed
		kFocusSuspended = 0x4000,  ///< the desktop: focus following suspended
	};

	explicit UWindow (int32 kind = kDocumentWindow, const char16* title = nullptr);
	~UWindow () override;

	//--- FUnknown, for both faces: answers IWindow.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	virtual int32 getKind () const { return kind; }
	/** Registers the window with the desktop (front-most). */
	virtual void open ();
	/** Sets kClosing and leaves the desktop; nothing when not open. */
	virtual void close ();
	/** Asks whether the window may close; the base agrees. */
	virtual bool requestClose () { return true; }
	/** A key offered to the window by the UI controller; the base takes none. */
	virtual bool onKeyDown (const UKeyCode& key) { return false; }
	virtual bool onKeyUp (const UKeyCode& key) { return false; }
	/** Platform modal mode (the progress window uses mode 1); kept only. */
	virtual void setModalMode (int32 mode) { modalMode = mode; }

	/** Screen position of the window and its size. */
	Point getPosition () const { return position; }
	void setPosition (const Point& where);
	Point getSize () const { return size; }
	/** Also resizes the platform window (and so its backing surface). */
	void setSize (const Point& newSize);
	/** The mouse position in the window's coordinates (the platform's screen
	 * position minus the window's). */
	bool getMousePosition (Point& where) const;

	bool isOpen () const { return opened; }
	bool isClosing () const { return (state & kClosing) != 0; }
	uint32 getState () const { return state; }
	void setState (uint32 bits, bool on) { state = on ? (state | bits) : (state & ~bits); }
	int32 getModalMode () const { return modalMode; }
	const String& getTitle () const { return title; }
	void setTitle (const char16* text) { title.assign (text ? text : u""); }
	/** The window's own menu bar (counted), or null. */
	UMenuBar* getMenuBar () const { return menuBar; }
	void setMenuBar (UMenuBar* bar);

	//--- Platform window and drawing
	/** The platform window (borrowed), or null. */
	IPlatformWindow* getPlatformWindow () const { return platformWindow; }
	/** Keeps the platform window with a reference (null: none); a new one
	 * gets the window's position and size. */
	void setPlatformWindow (IPlatformWindow* window);
	/** The draw device registered for the window (a screen registers itself;
	 * not counted), or null. */
	UDrawDevice* getRegisteredDrawDevice () const { return registeredDevice; }
	void setRegisteredDrawDevice (UDrawDevice* device) { registeredDevice = device; }
	/** The device to draw the window on, a reference added: the registered
	 * one, else a new screen on the platform window. */
	UDrawDevice* getWindowDrawDevice ();
	/** The back-end surface the window keeps for good ("permanentDD"),
	 * borrowed, or null; setting it keeps a reference. */
	FUnknown* getPermanentDrawDevice () const { return permanentDrawDevice; }
	void setPermanentDrawDevice (FUnknown* device);

protected:
	int32 kind;
	String title;
	uint32 state = 0;
	bool opened = false;
	int32 modalMode = 0;
	UMenuBar* menuBar = nullptr;
	Point position;
	Point size;
	IPlatformWindow* platformWindow = nullptr;
	UDrawDevice* registeredDevice = nullptr;
	FUnknown* permanentDrawDevice = nullptr;

	friend class UDesktop;
};
