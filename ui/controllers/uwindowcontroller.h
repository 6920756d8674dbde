// UWindowController: five named values a skin binds to act on a window:
// "window.minimize", "window.maximize", "window.close", "window.title" and
// "window.opacity". It is a controller part: the embedding controller sets
// itself as owner, asks findValue first and passes its messages here first;
// the window meant is the first window of the desktop whose controller is
// the owner. Minimize and maximize follow the window's state messages,
// the title its "MsgWindowTitle".
//
// UControllerFilter finds, among a view's ancestors, the base view or the
// window that belongs to a controller.
//
// Main thread only.
#pragma once

#include "objects/cmcontainer.h"
#include "ui/controllers/fcontroller.h"

class UIntValue;
class UStringValue;
class UWindow;

class UWindowController : public FController
{
public:
	DECLARE_CMCLASS (UWindowController, FController)

	/** Tags of the values with a target. */
	enum Tags : int32
	{
		kMinimizeTag = 0,
		kMaximizeTag = 1,
		kCloseTag = 2,
		kOpacityTag = 3,
	};

	UWindowController ();
	/** Shares the five values (a reference each) and the owner. */
	UWindowController (const UWindowController& other);
	~UWindowController () override;

	/** The controller whose window is meant (borrowed; null: none). */
	void setOwner (IController* newOwner) { owner = newOwner; }
	IController* getOwner () const { return owner; }
	/** The first desktop window whose controller is the owner; null
	 * without owner. */
	UWindow* getWindow () const;

	/** The five names, compared exactly; null for any other. */
	UValue* findValue (const char8* name) override;
	/** State messages update minimize and maximize (answer 0, so the owner
	 * still handles them); "MsgWindowTitle" copies the title (answer 1). */
	int32 handleControllerMessage (FMessage* message) override;
	/** The user changed one of the values: acts on the window. */
	void updateFrom (CmObject* sender, int32 message) override;

	UValue* getMinimizeValue () const { return minimize; }
	UValue* getMaximizeValue () const { return maximize; }
	UValue* getCloseValue () const { return close; }
	UStringValue* getTitleValue () const { return title; }
	UIntValue* getOpacityValue () const { return opacity; }

private:
	UValue* minimize;
	UValue* maximize;
	UValue* close;
	UStringValue* title;
	UIntValue* opacity;
	IController* owner = nullptr;
};

/** A base view (with bases) whose controller is the filter's, else a window
 * whose controller is. */
class UControllerFilter : public CmObjectFilter
{
public:
	explicit UControllerFilter (IController* controller) : controller (controller) {}
	bool matches (CmObject* object) const override;
	IController* controller;
};
