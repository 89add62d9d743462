# Material properties shared by the heat-conduction inputs.
[Materials]
  [steel]
    properties = 'conductivity specific_heat density'
    values = '45.0 466.0 7850.0'
    block = 1
  []
  [copper]
    properties = 'conductivity specific_heat density'
    values = '398.0 385.0 8960.0'
    block = 2
  []
[]
