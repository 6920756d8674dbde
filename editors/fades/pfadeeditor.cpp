/*
 * Edits one fade of an audio event on a private copy of its curve and writes to the event only
 * through commands given to a preparer. Control values report to the controller, whose tags pick a
 * call on the editor; the editor then swaps in a whole new curve and hands it to the curve view
 * and the kind switches. Changes run the other way through the event's list node, which refreshes
 * the length and waveform or closes the window. Open windows share one registry of plain pointers,
 * so an entry has to go before its window does.
 */
#include "editors/fades/pfadeeditor.h"

#include "audio/clips/paudioclip.h"
#include "editors/clips/paudioclipviewer.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "core/textcodec.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/mcontext.h"
#include "editors/curves/mcurveview.h"
#include "model/data/mdatanode.h"
#include "model/math/minterpolator.h"
#include "model/math/mspline.h"
#include "model/root/mroot.h"
#include "transport/time/ttimevalue.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/** The preset tables: the inner points of each preset on the 0..100 grid. */
struct FadePresetPoint
{
	double x, y;
};
// Rows are indexed by preset number minus one and must stay in step with kFadeInPresets. The end
// points are missing on purpose: PFadePresets::apply adds them, so a row holds only points with x
// rising strictly between 0 and 100. An omitted row would compile as an empty vector and give a
// straight line.
const std::vector<FadePresetPoint> kFadeOutPresets[PFadePresets::kCount] = {
    {{6.5, 65}, {16.5, 37}, {39.5, 14}, {69.5, 5}},
    {{12.5, 64}, {31.5, 32}, {63.5, 10}},
    {{25, 61.7316567}, {50, 29.2893218}, {75, 7.61204674}},
    {{50, 50}},
    {{12.5, 96.1939766}, {25, 85.35533905}, {50, 50}, {75, 14.6446609}, {87.5, 3.8060233}},
    {{25, 92.387953251}, {50, 70.7106767811}, {75, 38.268343236}},
    {{34.5, 91}, {67.5, 70}, {90, 32.5}},
    {{37, 93}, {64, 83}, {85, 61}, {94.5, 30}},
};
const std::vector<FadePresetPoint> kFadeInPresets[PFadePresets::kCount] = {
    {{6.5, 35}, {16.5, 63}, {39.5, 86}, {69.5, 95}},
    {{10.5, 33}, {30.5, 66}, {67.5, 90}},
    {{25, 38.268343236}, {50, 70.7106767811}, {75, 92.387953251}},
    {{50, 50}},
    {{12.5, 3.8060233}, {25, 14.6446609}, {50, 50}, {75, 85.35533905}, {87.5, 96.1939766}},
    {{25, 7.61204674}, {50, 29.2893218}, {75, 61.7316567}},
    {{34.5, 9}, {67.5, 30}, {90, 67.5}},
    {{35, 5}, {63, 17}, {84.5, 40}, {94.5, 70}},
};

// Falls back to the given text when there is no translator or no translation, so callers never get
// null for a literal.
const char16* fadeText (const char16* text)
{
	UTranslator* translator = UTranslator::instance ();
	const char16* translated = translator ? translator->translate (text) : nullptr;
	return translated ? translated : text;
}

// Built at first use and holding no references. The constructor for an event adds its editor;
// doClose and the destructor both take it out. Default-constructed and copied editors are never
// entered.
std::vector<PFadeEditor*>& fadeEditorsOpen ()
{
	static std::vector<PFadeEditor*> open;
	return open;
}

/** The event's fade curve of the kind (borrowed), or null. */
MInterpolator* fadeCurveOf (MAudioEvent* event, int32 kind)
{
	if (!event)
		return nullptr;
	return kind == PFadeEditor::kFadeOut ? event->getFadeOutCurve () : event->getFadeInCurve ();
}

} // namespace

//------------------------------------------------------------------------------------------------
// PFadeCurveEditor
//------------------------------------------------------------------------------------------------

DEFINE_ABSTRACT_FCLASS (PFadeCurveEditor, &MCurveEditor::metaClass, 0);

// The waveform viewer is held here and not added as a child view; draw places it and calls its
// drawing methods directly.
PFadeCurveEditor::PFadeCurveEditor (const URect& frame, MInterpolator* model, PAudioClip* clip)
: MCurveEditor (frame, model, 0, 0), waveform (adoptPtr (new PAudioClipViewer (URect (0, 0, frame.getWidth (), frame.getHeight ()), clip)))
{
}

// The copy gets a viewer of its own on the same clip, so changing the range of one leaves the
// other alone.
PFadeCurveEditor::PFadeCurveEditor (const PFadeCurveEditor& other)
: MCurveEditor (other), waveform (adoptPtr (new PAudioClipViewer (URect (0, 0, other.getWidth (), other.getHeight ()), other.waveform->getClip ())))
{
}

PFadeCurveEditor::~PFadeCurveEditor () = default;

void PFadeCurveEditor::setAudioRange (PAudioClip* clip, int64 start, int64 count)
{
	waveform->setClip (clip);
	// The viewer takes 32-bit frames, so larger values are clamped instead of wrapping to negative
	// ones. At 48000 frames a second the limit lies at about 12.4 hours.
	waveform->setStartFrame (int32 (std::clamp<int64> (start, 0, INT32_MAX)));
	waveform->setFrameCount (int32 (std::clamp<int64> (count, 0, INT32_MAX)));
	invalidate ();
}

void PFadeCurveEditor::showFadeOf (MAudioEvent* event, bool fadeOut)
{
	PAudioClip* clip = event ? event->getClip () : nullptr;
	const double fadeFrames = !event ? 0. : fadeOut ? event->getFadeOutLength () : event->getFadeInLength ();
	// The negated comparisons also catch NaN, which a plain "<= 0" would let through to the
	// rounding below.
	if (!clip || !(clip->getSampleRate () > 0) || !(fadeFrames > 0))
	{
		setAudioRange (nullptr, 0, 0);
		return;
	}
	// Offset, length and fade are all counted in clip frames here. With offset 48000, length 96000
	// and a fade-out of 24000, the stretch starts at 48000 + 96000 - 24000 = 120000; a fade-in
	// starts at the offset itself.
	const double first = fadeOut ? event->getOffset () + event->getLength () - fadeFrames : event->getOffset ();
	setAudioRange (clip, int64 (std::llround (first)), int64 (std::llround (fadeFrames)));
}

// draw reads the working curve and not the model, so the working curve must be rebuilt after the
// model is set and before the repaint.
void PFadeCurveEditor::setModelCurve (MInterpolator* next)
{
	setModel (next);
	rebuildWorkingCurve (true);
	invalidate ();
}

// Paints from back to front: background, waveform, grid, curve, handles. The working curve is in
// view pixels with y counted upwards from the bottom, hence the "h - y" wherever a point reaches
// the port.
void PFadeCurveEditor::draw (const URect& area)
{
	UDrawPort port (this);
	const int32 w = getWidth (), h = getHeight ();
	port.setBrush (UBrush (UColor (0xFF14171Bu)));
	port.drawRect (URect (0, 0, w, h));
	// The viewer is outside the view tree and hears of no resize, so it gets the current size at
	// each draw.
	waveform->setFrame (URect (0, 0, w, h), false);
	// The fade's audio as the curve shapes it, over the audio it fades
	// (column x at pixel x, whatever part of the view is drawn).
	const URect whole (0, 0, w, h);
	if (workingCurve && w > 0 && h > 0)
	{
		// One gain per pixel column, the curve's height as a share of the view's: a value of 150
		// in a view 200 high gives 0.75. The enclosing test keeps h from being zero in the
		// division.
		std::vector<float> gains (static_cast<size_t> (w));
		for (int32 x = 0; x < w; x++)
			gains[size_t (x)] = float (workingCurve->getValue (x) / double (h));
		waveform->drawShapedWaveform (port, whole, gains);
	}
	else
		waveform->drawWaveform (port, whole, 0);
	// A quarter grid, the curve in the accent colour, a handle on each
	// point that can be grabbed.
	port.setPen (UPen (UColor (0xFF2A2F36u), 1, false));
	for (int32 q = 1; q < 4; q++)
	{
		// Two lines as x, y pairs, one vertical and one horizontal. For w = 400 and q = 1 the
		// vertical one runs from (100, 0) to (100, h).
		int32 grid[8] = {w * q / 4, 0, w * q / 4, h, 0, h * q / 4, w, h * q / 4};
		port.drawLines (grid, 8);
	}
	if (!workingCurve || w <= 0)
		return;
	port.setPen (UPen (UColor (0xFF4D9CFFu), 2, true));
	// The cap keeps the argument within int16, whose largest value is 32767; without it a very
	// wide view would wrap to a negative number.
	UPolygon line (int16 (std::min (2 * w, 32000)));
	line.setStart (0, int32 (std::lround (h - workingCurve->getValue (0))));
	for (int32 i = 1; i < w; i++)
		line.addPoint (i, int32 (std::lround (h - workingCurve->getValue (i))));
	port.drawPolyline (line);
	port.setBrush (UBrush (UColor (0xFFEEF2F6u)));
	port.setPen (UPen (UColor (0xFF0B0C0Eu), 1, false));
	const int32 count = workingCurve->getPointCount ();
	for (int32 i = 0; i < count; i++)
		if (grabbable (i, count))
		{
			const auto& p = workingCurve->getPoint (i);
			// A handle spans 7 pixels: a point at x = 50 gives edges 47 and 54.
			const URect handle (int32 (p.x) - 3, int32 (h - p.y) - 3, int32 (p.x) + 4, int32 (h - p.y) + 4);
			port.drawRect (handle);
			port.frameRect (handle);
		}
}

//------------------------------------------------------------------------------------------------
// Presets
//------------------------------------------------------------------------------------------------

bool PFadePresets::apply (MInterpolator& curve, bool fadeOut, int32 n)
{
	// Tested before the curve is touched, so a refused preset leaves the old points in place.
	if (n < 0 || n >= kCount)
		return false;
	curve.removeAllPoints ();
	// The range is assigned directly because the table points are already on this grid and need no
	// scaling.
	curve.xMin = 0;
	curve.xMax = 100;
	curve.yMin = 0;
	curve.yMax = 100;
	// Points go in by rising x, and recalculate follows once all are there. Fade-out with n = 3
	// gives (0, 100), (50, 50), (100, 0).
	curve.addPoint (MPoint (0, fadeOut ? 100 : 0));
	for (const FadePresetPoint& p : (fadeOut ? kFadeOutPresets : kFadeInPresets)[n])
		curve.addPoint (MPoint (p.x, p.y));
	curve.addPoint (MPoint (100, fadeOut ? 0 : 100));
	curve.recalculate ();
	return true;
}

MInterpolator* PFadePresets::curveOfKind (int32 kind, const MInterpolator& from)
{
	MInterpolator* made = nullptr;
	switch (kind)
	{
		case PFadeEditorController::kSpline: made = new MFramedSpline; break;
		case PFadeEditorController::kDamped: made = new MConstrainedSpline; break;
		case PFadeEditorController::kLinear: made = new MLinearInterpolator; break;
		// kOtherKind ends here too: a curve can be of another class, but none can be made from
		// that kind.
		default: return nullptr;
	}
	made->xMin = from.getXMin ();
	made->xMax = from.getXMax ();
	made->yMin = from.getYMin ();
	made->yMax = from.getYMax ();
	made->copyPoints (&from);
	made->recalculate ();
	return made;
}

//------------------------------------------------------------------------------------------------
// PFadeEditorController
//------------------------------------------------------------------------------------------------


DEFINE_ABSTRACT_FCLASS (PFadeEditorController, &UValueContainer::metaClass, 0);

PFadeEditorController::PFadeEditorController (PFadeEditor* editor) : editor (editor)
{
	for (const auto& [tag, name] : {std::pair<int32, const char8*> {kOk, "ok"},
	                                {kCancel, "cancel"},
	                                {kApply, "apply"},
	                                {kRestore, "restore"},
	                                {kAsDefault, "asDefault"},
	                                {kApplyLength, "applyLength"},
	                                {kCurveSpline, "curveSpline"},
	                                {kCurveDamped, "curveDamped"},
	                                {kCurveLinear, "curveLinear"}})
		addBoolValue (this, tag, name);
	for (int32 n = 0; n < PFadePresets::kCount; n++)
	{
		// Names count from 1 and tags from 0: n = 3 is "preset4" with tag 2003.
		const std::string name = "preset" + std::to_string (n + 1);
		addBoolValue (this, kPresetFirst + n, name.c_str ());
	}
	// The length has no case of its own in updateFrom, so a typed value reaches the event only
	// when apply or applyLength reads it.
	auto* length = new TTimeValue (secondsDomain, false);
	length->setLength (true);
	addValue (length, this, kLength, "length");
}

// A copy has no editor, so its value changes go to the base class and it creates no curve view. It
// must not drive the original's window.
PFadeEditorController::PFadeEditorController (const PFadeEditorController& other)
: UValueContainer (other), editor (nullptr)
{
}

void PFadeEditorController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || !editor || message != kChanged)
	{
		UValueContainer::updateFrom (sender, message);
		return;
	}
	// An action can close the window and drop other references to it. This reference keeps the
	// editor alive until the action has returned.
	IPtr<PFadeEditor> held = IPtr<PFadeEditor>::share (editor);
	const int32 tag = value->getTag ();
	// Only a value above zero triggers a button; its return to zero runs nothing.
	const bool pressed = value->getValue () > 0;
	switch (tag)
	{
		case kOk:
			if (pressed)
			{
				// The result is ignored: apply also returns false when nothing differs from the
				// event, and OK closes the window then as well.
				editor->apply ();
				editor->requestClose ();
			}
			return;
		case kCancel:
			if (pressed)
				editor->requestClose ();
			return;
		case kApply:
			if (pressed)
				editor->apply ();
			return;
		case kRestore:
			if (pressed)
				editor->restore ();
			return;
		case kAsDefault:
			if (pressed)
				editor->storeAsDefault ();
			return;
		case kApplyLength:
			if (pressed)
				editor->applyLength ();
			return;
		case kCurveSpline:
		case kCurveDamped:
		case kCurveLinear:
			// The three curve tags must stay consecutive and in the order of Kinds: 102 - 100 = 2
			// is kLinear.
			if (pressed)
				editor->setCurveKind (tag - kCurveSpline);
			else
				editor->setCurveKind (editor->getCurveKind ()); // a switch stays on for its kind
			return;
		default: break;
	}
	if (tag >= kPresetFirst && tag < kPresetFirst + PFadePresets::kCount)
	{
		if (pressed)
			editor->applyPreset (tag - kPresetFirst);
		return;
	}
	UValueContainer::updateFrom (sender, message);
}

CmObject* PFadeEditorController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	// Null for every other node, and also once the editor has detached.
	if (!node || node->name != "curveView" || !editor)
		return nullptr;
	int32 edges[4];
	node->getRect (edges);
	return editor->makeCurveEditor (URect (edges[0], edges[1], edges[2], edges[3]));
}

//------------------------------------------------------------------------------------------------
// PFadeEditor
//------------------------------------------------------------------------------------------------


DEFINE_ABSTRACT_FCLASS (PFadeEditor, &UDialog::metaClass, 0);

// Has no event, curve or content and is not registered, so openEditors does not report it.
PFadeEditor::PFadeEditor () : values (adoptPtr (new PFadeEditorController (this))) {}

PFadeEditor::PFadeEditor (MAudioEvent* event, MContext* context, int32 kind)
: UDialog (URect (200, 200, 350, 400), kPanelStyle | kCloseOnEscape, nullptr), // Escape is Cancel
  kind (kind == kFadeOut ? kFadeOut : kFadeIn),
  event (IPtr<MAudioEvent>::share (event)),
  context (IPtr<MContext>::share (context)),
  values (adoptPtr (new PFadeEditorController (this)))
{
	// openEditors returns a copy of the list, so a close that changes the registry cannot upset
	// this loop. This editor is entered only afterwards.
	if (event)
		for (PFadeEditor* other : openEditors (this->kind))
			if (other != this)
				other->requestClose ();
	fadeEditorsOpen ().push_back (this);
	// The order matters: build creates the curve view on the working curve, so the curve must
	// exist first, and refresh needs that view to set the waveform's range.
	takeEventCurve ();
	build ();
	updateTitle ();
	refresh ();
}

// Copies the fade kind but no event, context, curve or registration; the copy gets a controller
// that points at itself.
PFadeEditor::PFadeEditor (const PFadeEditor& other)
: UDialog (other), kind (other.kind), values (adoptPtr (new PFadeEditorController (this)))
{
}

// Repeats the cleanup of doClose for an editor destroyed without being closed. The controller is
// detached because another holder may keep it alive longer than the window.
PFadeEditor::~PFadeEditor ()
{
	watch (nullptr);
	if (values)
		values->detach ();
	if (curve)
		curve->removeDependent (this);
	auto& open = fadeEditorsOpen ();
	open.erase (std::remove (open.begin (), open.end (), this), open.end ());
}

// Leaves out windows that are closing or have lost their event, though they may still be
// registered.
std::vector<PFadeEditor*> PFadeEditor::openEditors (int32 kind)
{
	std::vector<PFadeEditor*> found;
	for (PFadeEditor* editor : fadeEditorsOpen ())
		if (editor->kind == kind && editor->event && !editor->isClosing ())
			found.push_back (editor);
	return found;
}

PFadeEditor* PFadeEditor::openFor (MAudioEvent* target, MContext* targetContext, int32 fadeKind)
{
	if (!target || !targetContext)
		return nullptr;
	const double fade = fadeKind == kFadeOut ? target->getFadeOutLength () : target->getFadeInLength ();
	// A NaN length is refused along with zero and negative ones.
	if (!(fade > 0))
		return nullptr;
	const std::vector<PFadeEditor*> open = openEditors (fadeKind == kFadeOut ? kFadeOut : kFadeIn);
	if (!open.empty ())
	{
		PFadeEditor* editor = open.front ();
		// Does nothing when the window already shows this event, so edits not yet applied survive
		// opening it again.
		editor->retarget (target, targetContext);
		editor->open ();
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->bringToFront (editor);
		return editor;
	}
	auto* editor = new PFadeEditor (target, targetContext, fadeKind);
	editor->open ();
	return editor;
}

TTimeValue* PFadeEditor::getLengthValue () const
{
	return values ? FCast<TTimeValue> (values->findValueByTag (PFadeEditorController::kLength)) : nullptr;
}

void PFadeEditor::takeEventCurve ()
{
	MInterpolator* source = fadeCurveOf (event.get (), kind);
	IPtr<MInterpolator> copy;
	if (source)
		copy = adoptPtr (source->clone ());
	else
	{
		// With no curve on the event, a straight line on the unit square stands in: (0, 1) to (1,
		// 0) for a fade-out. setRange below then takes it to the editor's grid.
		copy = adoptPtr (new MLinearInterpolator);
		copy->addPoint (MPoint (0, kind == kFadeOut ? 1 : 0));
		copy->addPoint (MPoint (1, kind == kFadeOut ? 0 : 1));
	}
	copy->setRange (0, 100, 0, 100);
	copy->recalculate ();
	// Cloned after the change of range, so restore can use it without scaling, and separate from
	// the working curve, so edits do not reach it.
	backup = adoptPtr (copy->clone ());
	replaceCurve (copy.get ());
	if (event && context)
		watch (context->getDataNode ());
}

// Keeps one dependency at a time. The early return prevents registering twice on the same node,
// and the pointer is not a reference.
void PFadeEditor::watch (CmObject* node)
{
	if (watched == node)
		return;
	if (watched)
		watched->removeDependent (this);
	watched = node;
	if (watched)
		watched->addDependent (this);
}

void PFadeEditor::build ()
{
	const char8* templateName = kind == kFadeOut ? "FadeOutEditor" : "FadeInEditor";
	// The template asks the controller for "curveView", which calls makeCurveEditor; curveEditor
	// is therefore set during this call.
	UBaseView* content = UIWizard::current ().createTemplateView (templateName, static_cast<IController*> (values.get ()));
	setController (static_cast<IController*> (values.get ()));
	// Without a template the editor still works on its curve and values, only with no view.
	if (!content)
		return;
	const URect size = content->getFrame ();
	setFrame (URect (200, 200, 200 + size.getWidth (), 200 + size.getHeight ()), false);
	addView (content);
	syncKindSwitches ();
}

MCurveEditor* PFadeEditor::makeCurveEditor (const URect& frame)
{
	PAudioClip* clip = event ? event->getClip () : nullptr;
	auto* editor = new PFadeCurveEditor (frame, curve.get (), clip);
	editor->setSizeMode (0xF00);
	curveEditor = editor;
	// Runs after curveEditor is set, because the new view needs its point-adding flag to match the
	// curve's kind.
	syncKindSwitches ();
	return editor;
}

void PFadeEditor::updateTitle ()
{
	String title (fadeText (kind == kFadeOut ? u"Fade Out: " : u"Fade In: "));
	if (event && event->getNodeName ())
		title.append (event->getNodeName ());
	setTitle (title.text16 () ? title.text16 () : u"");
}

double PFadeEditor::eventFadeSeconds () const
{
	if (!event || !context)
		return 0.;
	// Fade lengths are stored in the event's own units and shown in global seconds: 24000 frames
	// of a 48000 Hz clip at normal speed read 0.5.
	return context->toGlobalLength (event.get (), kind == kFadeOut ? event->getFadeOutLength () : event->getFadeInLength ());
}

// Also runs when the watched list changes, so a typed length that was not applied is replaced by
// the event's.
void PFadeEditor::refresh ()
{
	const double seconds = eventFadeSeconds ();
	if (TTimeValue* length = getLengthValue ())
		length->setSeconds (false, seconds);
	if (!event || !context)
		return;
	// The cast relies on makeCurveEditor being the one place that sets curveEditor, with a
	// PFadeCurveEditor.
	if (auto* editor = static_cast<PFadeCurveEditor*> (curveEditor))
		editor->showFadeOf (event.get (), kind == kFadeOut);
}

void PFadeEditor::retarget (MAudioEvent* next, MContext* nextContext)
{
	if (!next || !nextContext || next == event)
		return;
	// Event and context are replaced first because the calls below read both. The old working
	// curve and backup are dropped, along with unapplied edits.
	event = IPtr<MAudioEvent>::share (next);
	context = IPtr<MContext>::share (nextContext);
	updateTitle ();
	takeEventCurve ();
	refresh ();
}

int32 PFadeEditor::getCurveKind () const
{
	MInterpolator* c = curve.get ();
	if (!c)
		return PFadeEditorController::kOtherKind;
	if (c->isA ("MFramedSpline"))
		return PFadeEditorController::kSpline;
	if (c->isA ("MConstrainedSpline"))
		return PFadeEditorController::kDamped;
	if (c->isA ("MLinearInterpolator"))
		return PFadeEditorController::kLinear;
	return PFadeEditorController::kOtherKind;
}

// Every change of the working curve object goes through here, so that the dependency, the view and
// the switches move together. It takes its own reference; callers may release theirs afterwards.
void PFadeEditor::replaceCurve (MInterpolator* next)
{
	if (curve)
		curve->removeDependent (this);
	curve = IPtr<MInterpolator>::share (next);
	if (curve)
		curve->addDependent (this);
	if (curveEditor)
		static_cast<PFadeCurveEditor*> (curveEditor)->setModelCurve (curve.get ());
	syncKindSwitches ();
}

void PFadeEditor::syncKindSwitches ()
{
	const int32 current = getCurveKind ();
	// Kind k belongs to tag kCurveSpline + k. For a curve of another class all three switches go
	// off, and the flag below stops points from being added.
	if (values)
		for (int32 k = PFadeEditorController::kSpline; k <= PFadeEditorController::kLinear; k++)
			if (UValue* value = values->findValueByTag (PFadeEditorController::kCurveSpline + k))
				value->setValue (current == k ? 1 : 0);
	if (curveEditor)
		curveEditor->setCurveFlags (current == PFadeEditorController::kOtherKind
		                                ? int16 (curveEditor->getCurveFlags () & ~MCurveView::kAddPoints)
		                                : int16 (curveEditor->getCurveFlags () | MCurveView::kAddPoints));
}

void PFadeEditor::setCurveKind (int32 newKind)
{
	if (!curve || newKind == getCurveKind ())
	{
		// Asking for the current kind keeps the same curve object but sets the switches again,
		// which turns a switch the user just clicked off back on.
		syncKindSwitches ();
		return;
	}
	IPtr<MInterpolator> made = adoptPtr (PFadePresets::curveOfKind (newKind, *curve));
	if (made)
		replaceCurve (made.get ());
	else
		syncKindSwitches ();
}

void PFadeEditor::applyPreset (int32 n)
{
	if (!curve || n < 0 || n >= PFadePresets::kCount)
		return;
	// Preset 4 is a straight line: a linear curve keeps its kind for it.
	const int32 current = getCurveKind ();
	// A damped curve keeps its kind for every preset. A linear one becomes a spline for n = 0 but
	// not for n = 3, and an equal-power one becomes a spline for both.
	if (current == PFadeEditorController::kOtherKind || (current == PFadeEditorController::kLinear && n != 3))
		setCurveKind (PFadeEditorController::kSpline);
	// Cloned only after a possible change of kind, which replaces curve. The preset is built on
	// the clone, so the view never sees a half-filled curve.
	IPtr<MInterpolator> next = adoptPtr (curve->clone ());
	PFadePresets::apply (*next, kind == kFadeOut, n);
	replaceCurve (next.get ());
}

void PFadeEditor::restore ()
{
	// The temporary reference lasts to the end of this statement, by which time replaceCurve holds
	// its own. Cloning keeps the backup fit for another restore.
	if (backup)
		replaceCurve (IPtr<MInterpolator>::adopt (backup->clone ()).get ());
}

void PFadeEditor::storeAsDefault ()
{
	if (!curve)
		return;
	// Takes the length in the field, applied or not. Zero or no field leaves the stored default
	// length as it is.
	const double seconds = getLengthValue () ? getLengthValue ()->getSeconds () : 0.;
	if (kind == kFadeOut)
	{
		MFadeOut::setDefaultCurve (curve.get ());
		if (seconds > 0)
			MFadeOut::setDefaultLength (seconds);
	}
	else
	{
		MFadeIn::setDefaultCurve (curve.get ());
		if (seconds > 0)
			MFadeIn::setDefaultLength (seconds);
	}
}

namespace {

/** The fade length command of the length in global seconds, or null when
 * the event's fade has that length already. */
MCommand* fadeLengthCommandFor (MAudioEvent* event, MContext* context, int32 kind, double seconds)
{
	if (!event || !context || !(seconds > 0))
		return nullptr;
	MDataNode* node = context->getDataNode ();
	if (kind == PFadeEditor::kFadeOut)
	{
		const double end = context->getGlobalEnd (event);
		// A fade-out is measured back from the event's end: with the end at 3 s and 0.5 s asked
		// for, the length runs from 2.5 s to the end, in the event's units. A fade-in converts the
		// length directly.
		const double value = context->lengthToEventEnd (event, end - seconds);
		// The tolerance absorbs rounding from the conversion, so an untouched length makes no
		// command.
		if (std::fabs (value - event->getFadeOutLength ()) < 1e-6)
			return nullptr;
		return new MFadeOutLengthCommand (event, node, value);
	}
	const double value = context->toLocalLength (event, seconds);
	if (std::fabs (value - event->getFadeInLength ()) < 1e-6)
		return nullptr;
	return new MFadeInLengthCommand (event, node, value);
}

MRoot* fadeRootOf (MContext* context)
{
	return context ? FCast<MRoot> (context->getRoot ()) : nullptr;
}

} // namespace

bool PFadeEditor::apply ()
{
	if (!event || !context || !curve)
		return false;
	MCommandPreparer preparer (fadeRootOf (context.get ()));
	const double seconds = getLengthValue () ? getLengthValue ()->getSeconds () : 0.;
	if (MCommand* length = fadeLengthCommandFor (event.get (), context.get (), kind, seconds))
		preparer.addCommand (length);
	MInterpolator* current = fadeCurveOf (event.get (), kind);
	bool same = false;
	if (current)
	{
		// The working curve is on the 0..100 grid and the event's may have another range. A clone
		// is brought to the event's range, since comparing directly would report a difference
		// where only the scale differs.
		IPtr<MInterpolator> scaled = adoptPtr (curve->clone ());
		scaled->setRangeFrom (*current);
		same = scaled->isEqual (current);
	}
	// The length command, if there is one, is already first in the step. An event without a curve
	// gets one only together with such a command.
	if (!same && (current || !preparer.isEmpty ()))
	{
		// The command gets a clone, because the window stays open after Apply and goes on changing
		// its own curve.
		MInterpolator* copy = curve->clone ();
		MDataNode* node = context->getDataNode ();
		if (kind == kFadeOut)
			preparer.addCommand (new MFadeOutCurveCommand (event.get (), node, copy));
		else
			preparer.addCommand (new MFadeInCurveCommand (event.get (), node, copy));
	}
	// Nothing to do must not leave an empty undo step.
	if (preparer.isEmpty ())
		return false;
	return preparer.commit (fadeText (u"Set Fade Curve"));
}

bool PFadeEditor::applyLength ()
{
	if (!event || !context)
		return false;
	const double seconds = getLengthValue () ? getLengthValue ()->getSeconds () : 0.;
	MCommand* length = fadeLengthCommandFor (event.get (), context.get (), kind, seconds);
	if (!length)
	{
		// No command means the entry was not positive or matched the event, so the field goes back
		// to the event's length.
		refresh ();
		return false;
	}
	MCommandPreparer preparer (fadeRootOf (context.get ()));
	preparer.addCommand (length);
	return preparer.commit (fadeText (u"Set Fade Length"));
}

void PFadeEditor::updateFrom (CmObject* sender, int32 message)
{
	// Tested before isClosing, so a change to the curve's points ends here and never reaches the
	// dialog's own handling.
	if (sender == curve.get ())
	{
		syncKindSwitches ();
		return;
	}
	if (isClosing ())
		return;
	if (sender && sender == watched && event)
	{
		// The event left its list, or its fade went: the editor closes.
		const bool inList = event->getParentNode () == watched;
		const double fade = kind == kFadeOut ? event->getFadeOutLength () : event->getFadeInLength ();
		if (!inList || !(fade > 0))
		{
			// Cleared before the close is requested, since the window may live on for a while:
			// openEditors then skips it and apply returns false.
			event = nullptr;
			context = nullptr;
			watch (nullptr);
			requestClose ();
			return;
		}
		refresh ();
		return;
	}
	UDialog::updateFrom (sender, message);
}

void PFadeEditor::doClose ()
{
	// Unlinked at closing and not left to the destructor, because other references can keep the
	// object alive. A closed window would otherwise still be told of changes and stay in the
	// registry.
	watch (nullptr);
	if (curve)
		curve->removeDependent (this);
	auto& open = fadeEditorsOpen ();
	open.erase (std::remove (open.begin (), open.end (), this), open.end ());
	UDialog::doClose ();
}
