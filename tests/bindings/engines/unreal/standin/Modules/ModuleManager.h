// SPDX-License-Identifier: Apache-2.0
#pragma once

class IModuleInterface {
 public:
  virtual ~IModuleInterface() = default;
};

class FDefaultModuleImpl : public IModuleInterface {};

#define IMPLEMENT_MODULE(Class, Name) \
  extern "C" IModuleInterface* InitializeModule##Name() { return new Class(); }
