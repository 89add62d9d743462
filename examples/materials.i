# Material properties shared by the heat-conduction inputs.
[Materials]
  [steel]
    type = GenericConstantMaterial
    prop_names = 'thermal_conductivity specific_heat density'
    prop_values = '45.0 466.0 7850.0'
    block = 1
  []
  [copper]
    type = GenericConstantMaterial
    prop_names = 'thermal_conductivity specific_heat density'
    prop_values = '398.0 385.0 8960.0'
    block = 2
  []
[]
