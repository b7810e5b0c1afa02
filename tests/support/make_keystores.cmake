# cmake -DKEYTOOL=<keytool> -DDIR=<folder> -P make_keystores.cmake
#
# Two test signers made afresh by keytool, each a self-signed EC key in a PKCS12 keystore of its
# own: vendor.p12 (exported to vendor.pem, the certificate the signed-host library pins) and
# other.p12, a key of someone else's. The store password is a test fixture's, not a secret.
foreach(setting KEYTOOL DIR)
  if(NOT ${setting})
    message(FATAL_ERROR "make_keystores.cmake needs -D${setting}=...")
  endif()
endforeach()
file(MAKE_DIRECTORY "${DIR}")
foreach(signer vendor other)
  file(REMOVE "${DIR}/${signer}.p12")
  execute_process(COMMAND "${KEYTOOL}" -genkeypair -keystore "${DIR}/${signer}.p12" -storetype PKCS12
                          -storepass tallyvane-test -alias ${signer} -keyalg EC -groupname secp256r1
                          -dname "CN=tallyvane test ${signer}" -validity 3650
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "keytool could not make the ${signer} key: ${output}")
  endif()
endforeach()
execute_process(COMMAND "${KEYTOOL}" -exportcert -rfc -keystore "${DIR}/vendor.p12"
                        -storepass tallyvane-test -alias vendor -file "${DIR}/vendor.pem"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "keytool could not export the vendor's certificate: ${output}")
endif()
