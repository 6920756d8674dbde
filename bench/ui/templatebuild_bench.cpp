// Building views from a skin template against making the same views in
// code: a mixer template of 256 strips (a "for" over a strip template) of
// 20 views each (a column of a title, a row of four buttons, fourteen
// controls with tooltips and commands) built by the view builder, against a
// loop that makes the same base views, row and column views and plain
// views with the same frames, tooltips and command attributes.
#include "core/iptr.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/urowcolumn.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kStrips = 256;

const std::string& mixerSkin ()
{
	static const std::string text = [] {
		std::string skin = "<skin><templates>\n<template name=\"Strip\" size=\"0,0,80,600\">\n";
		skin += " <col margin=\"2\" spacing=\"2\"><view name=\"title\" size=\"0,0,76,20\" tip=\"Strip $i\"/>\n";
		skin += "  <row margin=\"0\" spacing=\"2\">";
		for (int b = 0; b < 4; b++)
			skin += "<view size=\"0,0,17,17\" tip=\"Button " + std::to_string (b) + "\" command=\"Strip|B" +
			        std::to_string (b) + "$i\"/>";
		skin += "</row></col>\n";
		for (int v = 0; v < 14; v++)
			skin += " <view size=\"2," + std::to_string (60 + v * 36) + ",76,32\" tip=\"Control " + std::to_string (v) +
			        "\" attach=\"left right\"/>\n";
		skin += "</template>\n<template name=\"Mixer\" size=\"0,0,20480,600\">\n";
		skin += " <for variable=\"$i\" range=\"1," + std::to_string (kStrips) +
		        "\" offset=\"80,0\"><view name=\"Strip\"/></for>\n";
		skin += "</template>\n</templates></skin>\n";
		return skin;
	}();
	return text;
}

void BM_TemplateBuild (benchmark::State& state)
{
	UIWizard wizard;
	String error, context;
	const std::string& text = mixerSkin ();
	if (!wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context))
	{
		state.SkipWithError ("skin not read");
		return;
	}
	for (auto _ : state)
	{
		auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Mixer", nullptr));
		benchmark::DoNotOptimize (view.get ());
	}
	state.SetItemsProcessed ((int64_t)state.iterations () * kStrips * 20);
}
BENCHMARK (BM_TemplateBuild)->Unit (benchmark::kMillisecond);

void BM_ViewsInCode (benchmark::State& state)
{
	for (auto _ : state)
	{
		auto mixer = IPtr<UBaseView>::adopt (new UBaseView (URect (0, 0, 20480, 600), 0, u""));
		for (int s = 0; s < kStrips; s++)
		{
			const std::string number = std::to_string (s + 1);
			auto* strip = new UBaseView (URect (s * 80, 0, s * 80 + 80, 600), 0, u"");
			auto* column = new URowColumn (URect (), 0x2);
			column->setMargins (2, 2, 2, 2);
			auto* title = new UView (URect (0, 0, 76, 20));
			title->setTooltip (String (("Strip " + number).c_str ()).text16 ());
			column->addView (title);
			auto* row = new URowColumn (URect (), 0x1);
			row->setMargins (0, 0, 2, 2);
			for (int b = 0; b < 4; b++)
			{
				auto* button = new UView (URect (0, 0, 17, 17));
				button->setTooltip (String (("Button " + std::to_string (b)).c_str ()).text16 ());
				button->setString ("commandCategory", "Strip");
				button->setString ("commandName", ("B" + std::to_string (b) + number).c_str ());
				row->addView (button);
			}
			row->sizeToFit (0, 0);
			column->addView (row);
			column->sizeToFit (0, 0);
			strip->addView (column);
			for (int v = 0; v < 14; v++)
			{
				auto* control = new UView (URect (2, 60 + v * 36, 78, 92 + v * 36));
				control->setTooltip (String (("Control " + std::to_string (v)).c_str ()).text16 ());
				control->setSizeMode (0x500);
				strip->addView (control);
			}
			mixer->addView (strip);
		}
		benchmark::DoNotOptimize (mixer.get ());
	}
	state.SetItemsProcessed ((int64_t)state.iterations () * kStrips * 20);
}
BENCHMARK (BM_ViewsInCode)->Unit (benchmark::kMillisecond);

} // namespace
