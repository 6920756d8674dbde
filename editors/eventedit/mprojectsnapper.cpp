/*
 * Snaps times to the grid of a time scale that attach finds by going from the project to its
 * document, that document's window, the window's controller and its time edit controller. The
 * scale is kept by reference, and until there is one snap gives times back unchanged.
 */
#include "editors/eventedit/mprojectsnapper.h"

#include "core/classfactory.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

MetaClass MProjectSnapper::metaClass (
    "MProjectSnapper", [] () -> FUnknown* { return static_cast<FObject*> (new MProjectSnapper); }, nullptr, nullptr, 0);

namespace {

// The object reaches FUnknown through two bases, so each factory's cast picks the one its caller
// gets: FObject above, the interface here.
MetaClass projectSnapperRecord (nullptr,
                                [] () -> FUnknown* { return static_cast<IProjectSnapper*> (new MProjectSnapper); },
                                IProjectSnapper::iid, nullptr, 0);

// The time edit controller of the window's controller, or of the project
// editor the controller embeds.
PTimeEditController* timeEditControllerOf (IController* controller)
{
	if (!controller)
		return nullptr;
	if (auto* editor = dynamic_cast<PTimeEditController*> (controller))
		return editor;
	return dynamic_cast<PTimeEditController*> (controller->getObject ("project"));
}

} // namespace

MProjectSnapper::~MProjectSnapper () = default;

tresult MProjectSnapper::queryInterface (const TUID _iid, void** obj)
{
	if (IProjectSnapper::iid.equals (_iid))
	{
		// The caller receives a reference of its own and has to release it.
		addRef ();
		*obj = static_cast<IProjectSnapper*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

void MProjectSnapper::attachScale (PTimeScale* timeScale)
{
	scale = IPtr<PTimeScale>::share (timeScale);
}

bool MProjectSnapper::attach (FUnknown* project)
{
	if (scale)
		return true;
	auto* root = dynamic_cast<MRoot*> (project);
	auto* document = root ? dynamic_cast<FObject*> (root->getDocument ()) : nullptr;
	UDesktop* desktop = UDesktop::instance ();
	// Each missing link passes null on, so a failed search returns false and can be tried again
	// later.
	UWindow* window = document && desktop ? desktop->findWindowByModel ("UWindow", document) : nullptr;
	if (PTimeEditController* editor = timeEditControllerOf (window ? window->getController () : nullptr))
		attachScale (editor->getTimeScale ());
	return scale != nullptr;
}

double MProjectSnapper::snap (bool forward, double seconds)
{
	if (!scale)
		return seconds;
	TTime nearest (secondsDomain, seconds);
	scale->snapToGrid (nearest, 0, true);
	// With grid lines at each second, 1.3 snaps to 1, which lies before it, so forward goes on to
	// 2; 1.7 gives 2 at once.
	if (forward && nearest.seconds () < seconds)
	{
		// Starts again from the given time, as snapToGrid changes its argument.
		TTime next (secondsDomain, seconds);
		scale->snapToGrid (next, 2, true);
		return next.seconds ();
	}
	return nearest.seconds ();
}
