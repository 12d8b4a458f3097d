# Page scripts with the identifiers substituted, embedded into trellune_logic.
