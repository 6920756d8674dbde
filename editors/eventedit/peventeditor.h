// The event editor window: an editor window on the events of one or more
// edit contexts (tracks), one row band per context, with the time edit
// controller's ruler and zoom strip around an event viewer
// (PEventEditorViewer, an MEventViewer). The active-context strip above the
// viewer shows the contexts' spans; a click makes one current.
//
// openEventEditorWindow builds and opens it; window layouts keep it through
// the factory of event editors ("EventEditor", MTimeWindowFactory of the
// project window's module), which stores the edited events by their
// persistent IDs (storeEditorContexts) and rebuilds the contexts from them
// (restoreEditorContexts). Main thread only.
#pragma once

#include "editors/eventedit/meventviewer.h"

#include <vector>

class FAttributes;
class MRoot;
class MTimeEditController;
class UWindow;

/** Rows are the viewer's contexts, in the order of the edit unit, each a
 * band of getRowHeight pixels; events keep row 0 of their band. */
class PEventEditorViewer : public MEventViewer
{
public:
	DECLARE_CMCLASS (PEventEditorViewer, MEventViewer)

	static constexpr int32 kRowHeight = 48;

	explicit PEventEditorViewer (const URect& frame = URect ());
	/** A copy watches no root until it is attached. */
	PEventEditorViewer (const PEventEditorViewer& other);
	~PEventEditorViewer () override;

	/** While in a window the viewer watches its project: a change of its
	 * tracks' events made anywhere (the project window, a drop, undo)
	 * redraws it. */
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

	bool getRowAt (int32 y, int32& row) override;
	bool getRowTop (int32 row, int32& y) override;
	int32 getMaxRow () override { return countContexts () - 1; }
	bool getContextRows (MEditContext* context, int32& first, int32& last) override;
	bool getEventRect (MEvent* event, MContext* context, URect& out) override;
	int32 countViewContexts () const override { return countContexts (); }
	bool getViewContextRect (int32 index, URect& out) const override;
	void drawContent (UDrawPort& port, const URect& rect) override;
	/** A take scrolled into keeps its name at the viewer's left edge (its
	 * scroll view draws it again at every step: no copied pixels keep a
	 * name where it stood). */
	bool pinsEventNames () const override { return true; }

	/** The rows share the viewer's height, each at least kRowHeight: no
	 * empty band under the last one. */
	int32 getRowHeight () const;
	/** The index of the context in the unit, -1 when not held. */
	int32 rowOf (MContext* context) const;

private:
	IPtr<MRoot> watchedRoot;
	void watchRoot (MRoot* root);
};

/** The application's menu the editor window shows a copy of in a bar of
 * its own, over its ruler. */
constexpr const char8* kEventEditorMenu = "Audio";
/** The settings group that keeps the size of the last editor closed. */
constexpr const char8* kEventEditorSettings = "PEventEditorWindow";
/** The editor's top left corner inside the work area. */
constexpr int32 kEventEditorLeft = 60;
constexpr int32 kEventEditorTop = 80;
/** The size an editor of that many rows opens at in the work area: the
 * size the last one was closed at, else the skin's "eventeditor.width" and
 * "eventeditor.height" (900 x 420 without them; taller for up to twelve
 * rows at their least height), within the work area. */
UPoint eventEditorSize (int32 rows, const URect& area);
/** Opens an event editor window on the contexts (the first is the current
 * one; references of its own); null without a context or a root. */
UWindow* openEventEditorWindow (MRoot* root, const std::vector<MEditContext*>& contexts);
/** The window is an event editor: its controller is a time edit controller
 * whose unit is an event editor's. */
bool isEventEditorWindow (CmObject* window);
/** The time edit controller of an event editor window, or null. */
MTimeEditController* eventEditorControllerOf (CmObject* window);
/** The viewer of an event editor window, or null. */
PEventEditorViewer* eventEditorViewerOf (CmObject* window);

/** Queues one set per context under "ContextList": "EventID", the root's
 * persistent ID of the context's container event (handed out when it has
 * none), and "ParentID" when the parent context's container is not a
 * track. False (nothing written) without a root or a context. */
bool storeEditorContexts (MRoot* root, const std::vector<MEditContext*>& contexts, FAttributes& state);
/** The contexts of the stored sets, in order: an ID the root does not know
 * (verify: or whose event left the tree), an event that is not a
 * container, or a locked one is passed over; a stored parent that no
 * longer holds the event is replaced by the event's own parent. */
std::vector<IPtr<MEditContext>> restoreEditorContexts (MRoot* root, FAttributes& state, bool verify);
