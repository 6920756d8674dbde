// Native controls of the desktop: the GTK widget behind a UPlatformControl
// (ui/controls/uplatformcontrol.h). The control's class decides the widget,
// tested in this order: "UScrollBar" a GtkScrollbar, "UTextButton" a
// GtkButton (a "UHelpButton" a 25 x 25 help icon button),
// "UPlatformCheckBox" a GtkCheckButton, "UPlatformProgressBar" a
// GtkProgressBar, "UPlatformRadioButton" a GtkRadioButton; any other class
// gets a container without a widget.
//
// Placing: the widget lies in a container (a GtkFixed) in its window's layer
// of native widgets (DesktopWindow::addNativeChild). The container covers
// only the part of the control its parent's visible area leaves; the widget
// keeps the control's full size and sits in the container at the control's
// offset from the container's corner, so a control cut at its top or left
// edge shows its lower or right part, not its upper left one.
//
// Values: the framework's value sets the widget (on at a value other than 0,
// a progress bar's normalized position or pulse while the style has 4, a
// scroll bar's position and knob in its range); a click sets the value
// (push button and radio button: the maximum; check box: the maximum when it
// turned on, else the minimum; scroll bar: by the step, page or position
// hit) and notifies the target, then the widget follows the value again.
// Widgets never take GTK's keyboard focus: keys reach the framework through
// the content view, and takeFocus only shows the focus.
//
// Control size: a widget that does not fit its frame at the theme's size
// steps down to small and then mini (smaller font and padding); the first
// widget of a window that is not a help button stores the size it took in
// the window's attribute "CocoaControlSize", and every later widget of the
// window takes that size at once.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/platform/iplatformcontrol.h"

typedef struct _GtkWidget GtkWidget;

class DesktopWindow;
class UControl;

class CocoaPlatformControl : public CmObject, public IPlatformControl, public IPlatformControlMetrics
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaPlatformControl, CmObject)

	enum Kind : int32
	{
		kPlain,
		kScrollBar,
		kPushButton,
		kHelpButton,
		kCheckBox,
		kProgressBar,
		kRadioButton,
		kTextEditor, ///< CocoaTextEditor: a text view in a scrolled window
	};
	enum ControlSize : int32
	{
		kRegular,
		kSmall,
		kMini,
	};
	/** The kind the control's class asks for. */
	static Kind kindOf (UControl* control);

	/** The widget for the control at the window rectangle; the kind is the
	 * class's unless given. */
	CocoaPlatformControl (UControl* control, const Rect& windowRect, int32 kind = -1);
	~CocoaPlatformControl () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IPlatformControl
	void setTitle (const char16* title) override;
	void setEnabled (bool state) override;
	void updateValue (UValue* value) override;
	void setRect (const Rect& windowRect) override;
	void invalidateRect (const Rect& rect) override;
	void takeFocus () override;
	void releaseFocus () override;
	void removeLater () override {}
	//--- IPlatformControlMetrics: the widget's natural size at the control's place
	bool getPreferredRect (Rect& rect) override;

	int32 getKind () const { return kind; }
	GtkWidget* getContainer () const { return container; }
	GtkWidget* getNative () const { return native; }
	int32 getControlSize () const { return controlSize; }
	/** The container's rectangle in window coordinates and how often it was
	 * placed (tests). */
	const Rect& getContainerRect () const { return containerRect; }
	int32 countPlacements () const { return placements; }

protected:
	/** Puts a widget made after construction (a subclass's) into the
	 * container at the control's place. */
	void adoptNative (GtkWidget* widget);

	UControl* control;              // borrowed: it releases this before it goes
	DesktopWindow* window = nullptr;
	GtkWidget* container = nullptr; // the GtkFixed in the window's layer
	GtkWidget* native = nullptr;    // the widget in the container
	GtkWidget* radioOff = nullptr;  // a radio button's unshown partner, active while it is off
	int32 kind;
	int32 controlSize = kRegular;
	int32 updating = 0;             // > 0 while the widget follows the value
	int32 placements = 0;
	Rect containerRect;
	Rect controlRect;

private:
	void makeNative ();
	void adaptControlSize ();
	void applyControlSize (int32 size);
	void clicked ();
	bool scrolled (int scrollType, double position);
	static void onClicked (GtkWidget* widget, void* data);
	static int onChangeValue (GtkWidget* range, int scrollType, double value, void* data);
};
