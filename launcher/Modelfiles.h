#pragma once
// The models of a loaded scenery as files of its set: a model node names its model below
// "models\" and a texture below "textures\"; a text model names the textures of its submodels on
// its "Map:" lines. Loading the scenery enters neither, so the manifests and the package would
// leave them out: they are entered before the set is listed.
#include <string>
#include <vector>

class SymScenery;

namespace launcher {

// The "Map:" textures of a text model's bytes, in order, each once, "none" and empty ones left out.
std::vector<std::string> ModelTextureNames(const std::string& modelText);
// Loads every include not loaded yet with its parameters (what it names joins the file lists),
// then enters the model files of every model and terrain node, their node textures and the
// textures their text models name, into the scenery's file lists (each once). Answers how many
// files the lists hold anew.
int EnterModelFiles(SymScenery& scenery);

}  // namespace launcher
